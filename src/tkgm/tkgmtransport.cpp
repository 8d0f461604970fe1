#include "tkgmtransport.h"

#include "tkgmlog.h"

#include <httptransfer.h>

#include <QUrl>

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

QCoro::Task<TkgmResponse> tkgmGet(QString url, QString webOrigin, TransferLimits limits)
{
    HttpRequest request;
    request.url = QUrl(url);
    request.headers = tkgmRequestHeaders(webOrigin);
    qCDebug(lcTkgm) << "GET" << request.url.toString(QUrl::FullyEncoded);

    // The registry sees every request as a fresh visitor: each goes on a connection of its
    // own, without cookies or a cache.
    HttpResponse answer = co_await sendHttp(std::move(request), limits);
    TkgmResponse response{answer.statusCode, std::move(answer.body)};
    qCDebug(lcTkgm) << "status" << response.statusCode << "bytes" << response.body.size();
    co_return response;
}
