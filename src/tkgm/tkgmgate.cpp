#include "tkgmgate.h"

#include "textrules.h"
#include "tkgmapiexception.h"

QString decodeTkgmBody(const QByteArray &body)
{
    return QString::fromUtf8(body);
}

QString tkgmErrorMessage(const QString &bodyText)
{
    const QString trimmed = bodyText.trimmed();
    const QString lower = simpleLowerCase(trimmed);
    // The order matters: the limit wins even inside an HTML page or a long body.
    if (lower.contains(QStringLiteral("günlük sorgu limit")) ||
        lower.contains(QStringLiteral("limit")))
        return tkgmDailyLimitMessage;
    if (lower.contains(QStringLiteral("detay bulunamadı")))
        return QStringLiteral("TKGM bu kombinasyon için kayıt bulamadı.");
    if (trimmed.startsWith(QLatin1Char('<')))
        return QStringLiteral("Sunucu beklenmedik bir yanıt döndürdü (HTML).");
    if (trimmed.size() >= 200)
        return QStringLiteral("Sunucu yanıtı işlenemedi.");
    return trimmed;
}

QJsonValue acceptTkgmResponse(const TkgmResponse &response, const TkgmStatusMessage &statusMessage)
{
    const QString text = decodeTkgmBody(response.body);
    // Only 200 carries data; the API never answers 201 or 204 with a usable body.
    if (response.statusCode != 200)
        throw TkgmApiException(statusMessage(response.statusCode, tkgmErrorMessage(text)),
                               response.statusCode);
    const QString trimmed = text.trimmed();
    // A bare JSON string is how the API words its refusals.
    if (trimmed.startsWith(QLatin1Char('<')) || trimmed.startsWith(QLatin1Char('"')))
        throw TkgmApiException(tkgmErrorMessage(text));
    std::optional<QJsonValue> parsed = parseJsonText(text);
    if (!parsed)
        throw TkgmApiException(tkgmErrorMessage(text));
    return *parsed;
}
