// Puts downloaded files on disk and passes them on. Every save asks the user for a path,
// falls back to a free name in Downloads (else Documents) and goes through a sibling
// temporary file, so an existing file is only ever replaced by a complete one. Downloads are
// held to the transfer limits it is built with (files' limits unless told otherwise).
// Created once in main(); holds no state of its own.
#pragma once

#include "fetchrequest.h"
#include "saveddownload.h"
#include "standardfolders.h"

#include <transferlimits.h>

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class SaveDialog;

class FileOutput final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileOutput)

public:
    // Downloads go out on connections of their own, not through a network access manager.
    explicit FileOutput(SaveDialog *dialog);
    FileOutput(SaveDialog *dialog, StandardFolders folders);
    FileOutput(SaveDialog *dialog, StandardFolders folders, TransferLimits limits);

    // Asks for the path; a cancelled dialog saves under a free name all the same. Gives the
    // path written. A failed write raises FileSystemException; a missing Documents folder
    // std::runtime_error.
    [[nodiscard]] QCoro::Task<QString> saveDownload(QString fileName, QByteArray bytes);

    // folder/fileName, or the first of "base (1).ext", "base (2).ext", … at which no file
    // exists. A folder of that name does not count.
    [[nodiscard]] static QString uniqueFilePath(const QString &folder, const QString &fileName);
    // Through TempFileWriter: path + ".zemvista.tmp", flushed to disk and renamed over path;
    // a target that cannot be replaced by the rename is copied over. Raises
    // FileSystemException, with an existing target left as it was whenever it can be.
    static void writeViaTempFile(const QString &path, const QByteArray &bytes);
    [[nodiscard]] static QString tempFilePath(const QString &path);

    // Fetches (or decodes), names (DownloadName), repairs DXF files and saves. Nothing is
    // written before the save. A file named .dxf that is empty or does not start like a DXF
    // file fails; a binary DXF file is saved as it came, with the reason in `notRepaired`.
    // Raises HttpException, FormatException, TransferError or FileSystemException.
    [[nodiscard]] QCoro::Task<SavedDownload> fetchAndSave(FetchRequest request);
    // Its two halves, for callers that keep or reuse a file as it arrived: fetching (or
    // decoding) and naming; then repairing a .dxf file and saving.
    [[nodiscard]] QCoro::Task<FetchedFile> fetchFile(FetchRequest request);
    [[nodiscard]] QCoro::Task<SavedDownload> repairAndSave(FetchedFile file);
    // What fetchAndSave does once it has the bytes, for a file that came another way (the web
    // engine wrote it): the name cleaned, a DXF file repaired, the save dialog, the save.
    [[nodiscard]] QCoro::Task<SavedDownload> saveReceived(QString fileName, QByteArray bytes);

    // Neither reports an outcome.
    Q_INVOKABLE void shareFile(const QString &savedPath);
    Q_INVOKABLE void openWithSystem(const QString &savedPath);

private:
    SaveDialog *const m_dialog;
    const StandardFolders m_folders;
    const TransferLimits m_limits;
};
