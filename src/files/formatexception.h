// Downloaded data or a name in it that cannot be decoded: a data address without a comma,
// broken base64, broken percent escapes or bytes that are not UTF-8.
#pragma once

#include <QString>

#include <exception>
#include <string>

class FormatException final : public std::exception
{
public:
    explicit FormatException(QString message);

    [[nodiscard]] QString message() const { return m_message; }
    // "FormatException: " followed by the message, UTF-8.
    [[nodiscard]] const char *what() const noexcept override { return m_text.c_str(); }

private:
    QString m_message;
    std::string m_text;
};
