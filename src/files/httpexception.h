// A download answered with a status outside 200–299.
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <string>

class HttpException final : public std::exception
{
public:
    // Keeps the first bodyExcerptBytes of the answer's body, for callers that read refusals.
    explicit HttpException(QString message, int statusCode = 0, QByteArray body = {});

    [[nodiscard]] QString message() const { return m_message; }
    [[nodiscard]] int statusCode() const { return m_statusCode; }
    [[nodiscard]] QByteArray body() const { return m_body; }

    static constexpr qsizetype bodyExcerptBytes = 64 * 1024;
    // "HttpException: " followed by the message, UTF-8.
    [[nodiscard]] const char *what() const noexcept override { return m_text.c_str(); }

private:
    QString m_message;
    int m_statusCode;
    QByteArray m_body;
    std::string m_text;
};
