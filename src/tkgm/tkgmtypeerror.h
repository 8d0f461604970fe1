// A land-registry answer whose entries have the wrong JSON type where a list or record
// needs a particular one (a "properties" that is neither object nor null, a position whose
// second element is not a number). Not a refusal of the registry, so not a TkgmApiException.
#pragma once

#include <QString>

#include <exception>
#include <string>

class TkgmTypeError final : public std::exception
{
public:
    explicit TkgmTypeError(QString message);

    [[nodiscard]] QString message() const { return m_message; }
    // "TypeError: " followed by the message, UTF-8.
    [[nodiscard]] const char *what() const noexcept override { return m_text.c_str(); }

private:
    QString m_message;
    std::string m_text;
};
