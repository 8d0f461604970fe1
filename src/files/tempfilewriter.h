// Writes a file so that its target is only ever replaced by a complete one: the bytes go to
// the sibling temporary file (target + ".zemvista.tmp"), reach the disk, and the temporary
// file is then renamed over the target. Every failure (open, write, flush, sync, close,
// rename) throws FileSystemException with the system's own words, removes the temporary file
// and leaves an existing target as it was. A target that exists but is not a regular file (a
// device, FIFO, socket or folder) is refused before anything is written.
#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

class TempFileWriter final
{
    Q_DISABLE_COPY_MOVE(TempFileWriter)

public:
    // Checks the target and opens the temporary file.
    explicit TempFileWriter(QString path);
    // Removes the temporary file unless commit() has replaced the target with it.
    ~TempFileWriter();

    void write(QByteArrayView bytes);
    // Puts the written bytes at the path. When the target cannot be replaced by a rename (it
    // is held open elsewhere, say) they are copied over it, or to it when there was none.
    void commit();

    [[nodiscard]] static QString tempPathFor(const QString &path);

private:
    [[noreturn]] void fail(const QString &reason);

    const QString m_path;
    const QString m_tempPath;
    QFile m_file;
    bool m_finished = false;
};
