#include "backendclient.h"

#include "accountlog.h"
#include "backendtransporterror.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>

#include <exception>

// The renewal in progress: its outcome, kept for every request that waits for it.
class BackendClient::PendingRenewal final : public QObject
{
    Q_OBJECT

public:
    bool done = false;
    bool renewed = false;
    std::exception_ptr error;

Q_SIGNALS:
    void finished();
};

BackendClient::BackendClient(QString origin, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent), m_origin(std::move(origin)), m_network(network)
{
}

BackendClient::~BackendClient() = default;

QList<std::pair<QByteArray, QByteArray>> BackendClient::requestHeaders() const
{
    QList<std::pair<QByteArray, QByteArray>> headers = {
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
        {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")},
    };
    if (m_accessToken)
        headers.append({QByteArrayLiteral("Authorization"), "Bearer " + m_accessToken->toUtf8()});
    return headers;
}

QCoro::Task<BackendResponse> BackendClient::post(QString path, JsonFields body, bool retried)
{
    const QByteArray text = toJsonText(body);
    BackendResponse response = co_await send(path, text);
    if (response.statusCode != 401 || retried || !m_onUnauthorized || path == refreshPath)
        co_return response;

    const bool renewed = co_await sharedRefresh();
    if (!renewed)
        co_return response;
    BackendResponse repeated = co_await post(std::move(path), std::move(body), true);
    co_return repeated;
}

QCoro::Task<BackendResponse> BackendClient::send(const QString &path, const QByteArray &body)
{
    QNetworkRequest request(QUrl(m_origin + QStringLiteral("/api/") + path));
    // Read now, so that a repeated request carries the renewed token.
    for (const auto &[name, value] : requestHeaders()) request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(int(m_transferTimeout.count()));

    // The transfer time-out finishes the reply from inside its own abort(), and this coroutine
    // resumes right there: deleting the reply at once would pull it from under that call.
    const auto deleteLater = [](QNetworkReply *reply) {
        reply->deleteLater();
    };
    const std::unique_ptr<QNetworkReply, decltype(deleteLater)> reply(
        m_network->post(request, body), deleteLater);
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // Nothing here aborts a request but the transfer time-out.
        const QString description =
            reply->error() == QNetworkReply::OperationCanceledError
                ? QStringLiteral("no progress for %1 ms").arg(m_transferTimeout.count())
                : reply->errorString();
        qCInfo(lcAccount).noquote() << "[Backend]" << path << "failed:" << description;
        throw BackendTransportError(description);
    }
    BackendResponse response{status.toInt(), reply->readAll(),
                             reply->rawHeader(QByteArrayLiteral("Content-Type"))};
    qCDebug(lcAccount).noquote() << "[Backend]" << path << response.statusCode;
    co_return response;
}

QCoro::Task<bool> BackendClient::sharedRefresh()
{
    std::shared_ptr<PendingRenewal> renewal = m_pendingRefresh;
    if (!renewal) {
        renewal = std::make_shared<PendingRenewal>();
        m_pendingRefresh = renewal;
        runRenewal(renewal);
    }
    if (!renewal->done)
        co_await qCoro(renewal.get(), &PendingRenewal::finished);
    if (renewal->error)
        std::rethrow_exception(renewal->error);
    co_return renewal->renewed;
}

QCoro::Task<> BackendClient::runRenewal(std::shared_ptr<PendingRenewal> renewal)
{
    try {
        renewal->renewed = co_await m_onUnauthorized();
    } catch (...) {
        renewal->error = std::current_exception();
    }
    if (m_pendingRefresh == renewal)
        m_pendingRefresh.reset();
    renewal->done = true;
    Q_EMIT renewal->finished();
}

#include "backendclient.moc"
