// The land-registry client's refusal: one Turkish message meant for the user.
#pragma once

#include <QString>

#include <exception>
#include <string>

class TkgmApiException final : public std::exception
{
public:
    explicit TkgmApiException(QString message);

    [[nodiscard]] QString message() const { return m_message; }
    // "TkgmApiException: " followed by the message, UTF-8.
    [[nodiscard]] const char *what() const noexcept override { return m_text.c_str(); }

private:
    QString m_message;
    std::string m_text;
};
