// The gate every land-registry answer passes: the body decoded, refusals classified into the
// user's message, and a usable answer parsed as JSON.
#pragma once

#include "tkgmresponse.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <functional>

// UTF-8 with malformed sequences replaced by U+FFFD; never fails.
[[nodiscard]] QString decodeTkgmBody(const QByteArray &body);

// The classification's message for the registry's daily-limit refusal.
inline const QString tkgmDailyLimitMessage = QStringLiteral(
    "Günlük TKGM sorgu limitiniz dolmuş görünüyor. Sunucu farklı IP / bir süre sonra tekrar "
    "deneyin.");

// The user-facing message for an answer that cannot be used.
[[nodiscard]] QString tkgmErrorMessage(const QString &bodyText);

// Builds the caller's message for a status other than 200 from the status code and the
// classification of the body.
using TkgmStatusMessage = std::function<QString(int statusCode, const QString &classification)>;

// Returns the parsed JSON value of a usable answer; throws TkgmApiException otherwise.
[[nodiscard]] QJsonValue acceptTkgmResponse(const TkgmResponse &response,
                                            const TkgmStatusMessage &statusMessage);
