// Puts downloaded files on disk and passes them on. Every save asks the user for a path,
// falls back to a free name in Downloads (else Documents) and goes through a sibling
// temporary file, so an existing file is only ever replaced by a complete one. Created once
// in main(); holds no state of its own.
#pragma once

#include "fetchrequest.h"
#include "saveddownload.h"
#include "standardfolders.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QNetworkAccessManager;
class SaveDialog;

class FileOutput final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileOutput)

public:
    FileOutput(SaveDialog *dialog, QNetworkAccessManager *network, QObject *parent = nullptr);
    FileOutput(SaveDialog *dialog, QNetworkAccessManager *network, StandardFolders folders,
               QObject *parent = nullptr);

    // Asks for the path; a cancelled dialog saves under a free name all the same. Gives the
    // path written. File-system failures are raised as std::runtime_error.
    [[nodiscard]] QCoro::Task<QString> saveDownload(QString fileName, QByteArray bytes);

    // folder/fileName, or the first of "base (1).ext", "base (2).ext", … at which no file
    // exists. A folder of that name does not count.
    [[nodiscard]] static QString uniqueFilePath(const QString &folder, const QString &fileName);
    // Writes path + ".zemvista.tmp", flushes it to disk and renames it over path. A target
    // that cannot be deleted is written over directly; a failed rename becomes a copy.
    static void writeViaTempFile(const QString &path, const QByteArray &bytes);
    [[nodiscard]] static QString tempFilePath(const QString &path);

    // Fetches (or decodes), names, repairs DXF files and saves. Nothing is written before
    // the save. Raises HttpException, FormatException or the platform's std::runtime_error.
    [[nodiscard]] QCoro::Task<SavedDownload> fetchAndSave(FetchRequest request);
    // The explicit name, else the Content-Disposition file name, else the address's last
    // path segment, else the default name.
    [[nodiscard]] static QString chooseFileName(std::optional<QString> explicitName,
                                                std::optional<QString> disposition,
                                                const QString &url);
    // The name with every folder part dropped; one that would leave the folder ("." or
    // "..") or that is empty becomes the default name.
    [[nodiscard]] static QString bareFileName(const QString &fileName);

    // Neither reports an outcome.
    Q_INVOKABLE void shareFile(const QString &savedPath);
    Q_INVOKABLE void openWithSystem(const QString &savedPath);

private:
    SaveDialog *const m_dialog;
    QNetworkAccessManager *const m_network;
    const StandardFolders m_folders;
};
