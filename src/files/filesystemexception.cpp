/*
 * Builds the message and its prefixed UTF-8 what() text once, at construction. On Windows, reason
 * "X" and path "C:/a/b.dxf" give "Dosya kaydedilemedi: X — C:\a\b.dxf".
 */
#include "filesystemexception.h"

#include <QDir>

FileSystemException::FileSystemException(QString message)
    : m_message(std::move(message)),
      m_text((QStringLiteral("FileSystemException: ") + m_message).toStdString())
{
}

FileSystemException FileSystemException::saveFailed(const QString &reason, const QString &path)
{
    return FileSystemException(QStringLiteral("Dosya kaydedilemedi: ") + reason +
                               QStringLiteral(" — ") + QDir::toNativeSeparators(path));
}
