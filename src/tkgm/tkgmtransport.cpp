#include "tkgmtransport.h"

#include "textrules.h"
#include "tkgmapiexception.h"
#include "tkgmlog.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <QCoro/QCoroNetworkReply>

#include <memory>
#include <stdexcept>

QList<std::pair<QByteArray, QByteArray>> tkgmRequestHeaders(const QString &webOrigin)
{
    return {
        {QByteArrayLiteral("User-Agent"),
         QByteArrayLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                           "(KHTML, like Gecko) Chrome/130.0.0.0 Safari/537.36")},
        {QByteArrayLiteral("Referer"), webOrigin.toUtf8() + '/'},
        {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json,*/*")},
        {QByteArrayLiteral("Accept-Language"), QByteArrayLiteral("tr")},
    };
}

QCoro::Task<TkgmResponse> tkgmGet(QString url, QString webOrigin)
{
    QNetworkRequest request{QUrl(url)};
    for (const auto &[name, value] : tkgmRequestHeaders(webOrigin))
        request.setRawHeader(name, value);
    // The registry must see every request as a fresh visitor. A new manager has no cache and an
    // empty jar; Manual keeps even that jar out of the request. (Asking for AlwaysNetwork
    // instead would add a Cache-Control header of its own.)
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    QNetworkAccessManager manager;
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    qCDebug(lcTkgm) << "GET" << reply->url().toString(QUrl::FullyEncoded);
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        qCDebug(lcTkgm) << "request failed:" << reply->errorString();
        throw std::runtime_error(reply->errorString().toStdString());
    }
    TkgmResponse response{status.toInt(), reply->readAll()};
    qCDebug(lcTkgm) << "status" << response.statusCode << "bytes" << response.body.size();
    co_return response;
}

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
        return QStringLiteral(
            "Günlük TKGM sorgu limitiniz dolmuş görünüyor. Sunucu farklı IP / bir süre sonra "
            "tekrar deneyin.");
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
        throw TkgmApiException(statusMessage(response.statusCode, tkgmErrorMessage(text)));
    const QString trimmed = text.trimmed();
    // A bare JSON string is how the API words its refusals.
    if (trimmed.startsWith(QLatin1Char('<')) || trimmed.startsWith(QLatin1Char('"')))
        throw TkgmApiException(tkgmErrorMessage(text));
    std::optional<QJsonValue> parsed = parseJsonText(text);
    if (!parsed)
        throw TkgmApiException(tkgmErrorMessage(text));
    return *parsed;
}
