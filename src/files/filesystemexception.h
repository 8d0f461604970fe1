// A save that did not happen: the file system's own words for why (no space left, permission
// denied, read-only file system…) and the path the user meant to write.
#pragma once

#include <QString>

#include <exception>
#include <string>

class FileSystemException final : public std::exception
{
public:
    explicit FileSystemException(QString message);
    // "Dosya kaydedilemedi: " + reason + " — " + the path in the platform's notation.
    [[nodiscard]] static FileSystemException saveFailed(const QString &reason, const QString &path);

    [[nodiscard]] QString message() const { return m_message; }
    // "FileSystemException: " followed by the message, UTF-8.
    [[nodiscard]] const char *what() const noexcept override { return m_text.c_str(); }

private:
    QString m_message;
    std::string m_text;
};
