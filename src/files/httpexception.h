// A download answered with a status outside 200–299.
#pragma once

#include <QString>

#include <exception>
#include <string>

class HttpException final : public std::exception
{
public:
    explicit HttpException(QString message);

    [[nodiscard]] QString message() const { return m_message; }
    // "HttpException: " followed by the message, UTF-8.
    [[nodiscard]] const char *what() const noexcept override { return m_text.c_str(); }

private:
    QString m_message;
    std::string m_text;
};
