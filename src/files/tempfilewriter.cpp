#include "tempfilewriter.h"

#include "fileslog.h"
#include "filesystemexception.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

std::filesystem::path fsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// The system's text for a failed sync, in the same words QFile uses for its own failures.
std::optional<QString> syncToDisk(QFile &file)
{
#ifdef Q_OS_WIN
    if (_commit(file.handle()) == 0)
        return std::nullopt;
#else
    if (::fsync(file.handle()) == 0)
        return std::nullopt;
#endif
    return qt_error_string(errno);
}

// QFile reports a short write as a success of fewer bytes, without the system's reason: that
// is how a nearly full disk first answers. Writing the rest brings the reason out.
std::optional<QString> writeAll(QFile &file, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return file.errorString();
        done += qsizetype(written);
    }
    return std::nullopt;
}

struct CopyFailure
{
    QString reason;
    // The target was opened (and emptied) before the failure.
    bool targetTouched = false;
};

// Copies `from` to `to`, created or emptied, and flushes it to disk.
std::optional<CopyFailure> copyFlushed(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return CopyFailure{source.errorString()};
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return CopyFailure{target.errorString()};
    while (!source.atEnd()) {
        const QByteArray piece = source.read(1 << 20);
        if (source.error() != QFileDevice::NoError)
            return CopyFailure{source.errorString(), true};
        if (const std::optional<QString> error = writeAll(target, piece))
            return CopyFailure{*error, true};
    }
    if (const std::optional<QString> error = syncToDisk(target))
        return CopyFailure{*error, true};
    target.close();
    if (target.error() != QFileDevice::NoError)
        return CopyFailure{target.errorString(), true};
    return std::nullopt;
}

}  // namespace

TempFileWriter::TempFileWriter(QString path)
    : m_path(std::move(path)), m_tempPath(tempPathFor(m_path)), m_file(m_tempPath)
{
    const QFileInfo target(m_path);
    if (target.exists() && !target.isFile())
        throw FileSystemException::saveFailed(QStringLiteral("hedef normal bir dosya değil"),
                                              m_path);
    // A link left under the temporary name must not lead the bytes somewhere else.
    const QFileInfo temp(m_tempPath);
    if (temp.isSymLink())
        QFile::remove(m_tempPath);
    else if (temp.exists() && !temp.isFile())
        throw FileSystemException::saveFailed(
            QStringLiteral("geçici dosyanın yerinde normal olmayan bir dosya var"), m_tempPath);
    // Unbuffered, so that a full disk fails the write that meets it, not a later flush.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw FileSystemException::saveFailed(m_file.errorString(), m_path);
}

TempFileWriter::~TempFileWriter()
{
    if (m_finished)
        return;
    m_file.close();
    QFile::remove(m_tempPath);
}

void TempFileWriter::write(QByteArrayView bytes)
{
    if (const std::optional<QString> error = writeAll(m_file, bytes))
        fail(*error);
}

void TempFileWriter::commit()
{
    if (const std::optional<QString> error = syncToDisk(m_file))
        fail(*error);
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        fail(m_file.errorString());

    // Renaming over the target replaces it in one step: there is no moment without a file.
    std::error_code renameError;
    std::filesystem::rename(fsPath(m_tempPath), fsPath(m_path), renameError);
    if (!renameError) {
        m_finished = true;
        return;
    }
    qCWarning(lcFiles) << "cannot rename" << m_tempPath << "to" << m_path << "-"
                       << QString::fromStdString(renameError.message()) << "- copying instead";
    const bool replacing = QFileInfo(m_path).isFile();
    if (const std::optional<CopyFailure> failure = copyFlushed(m_tempPath, m_path)) {
        if (replacing && failure->targetTouched) {
            // The old file is gone already; the temporary file is the only whole copy left.
            m_finished = true;
            throw FileSystemException::saveFailed(
                failure->reason + QStringLiteral(" (dosyanın tamamı ") +
                    QDir::toNativeSeparators(m_tempPath) + QStringLiteral(" içinde)"),
                m_path);
        }
        if (!replacing && failure->targetTouched)
            QFile::remove(m_path);
        fail(failure->reason);
    }
    m_finished = true;
    // Held by a folder that refuses removals, say; a leftover does no harm.
    QFile::remove(m_tempPath);
}

QString TempFileWriter::tempPathFor(const QString &path)
{
    return path + QStringLiteral(".zemvista.tmp");
}

void TempFileWriter::fail(const QString &reason)
{
    m_file.close();
    QFile::remove(m_tempPath);
    m_finished = true;
    throw FileSystemException::saveFailed(reason, m_path);
}
