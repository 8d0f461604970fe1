// The land-registry client's refusal: one Turkish message meant for the user.
#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

class TkgmApiException final : public std::exception
{
public:
    explicit TkgmApiException(QString message, std::optional<int> statusCode = std::nullopt);

    [[nodiscard]] QString message() const { return m_message; }
    // The answer's status when it was not 200; absent for a refusal in a 200 answer.
    [[nodiscard]] std::optional<int> statusCode() const { return m_statusCode; }
    // The registry said that the day's queries are used up (tkgmDailyLimitMessage).
    [[nodiscard]] bool isDailyLimit() const;
    // "TkgmApiException: " followed by the message, UTF-8.
    [[nodiscard]] const char *what() const noexcept override { return m_text.c_str(); }

private:
    QString m_message;
    std::optional<int> m_statusCode;
    std::string m_text;
};
