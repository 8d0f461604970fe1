// The program's only client of its own backend: one POST of a JSON object per call, under
// the backend's "/api/" prefix, with the signed-in user's bearer token. A 401 starts one
// session renewal, shared by every request that meets a 401 while it runs, and the request
// is repeated once after a successful renewal. No other status is interpreted.
#pragma once

#include "backendresponse.h"
#include "jsonfields.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

class BackendClient final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackendClient)

public:
    // The renewal run after a 401; yields whether the session was renewed.
    using Renewal = std::function<QCoro::Task<bool>()>;

    // origin without a trailing slash; the network manager outlives the client.
    BackendClient(QString origin, QNetworkAccessManager *network, QObject *parent = nullptr);
    ~BackendClient() override;

    // Completes with the answer for every status code; throws BackendTransportError when
    // the exchange itself fails (nothing is repeated then). A request that makes no progress
    // for transferTimeout() fails that way too, so a silent server cannot hold a caller.
    [[nodiscard]] QCoro::Task<BackendResponse> post(QString path, JsonFields body,
                                                    bool retried = false);

    // The headers of a request, in the order they are sent.
    [[nodiscard]] QList<std::pair<QByteArray, QByteArray>> requestHeaders() const;

    [[nodiscard]] std::optional<QString> accessToken() const { return m_accessToken; }
    void setAccessToken(std::optional<QString> token) { m_accessToken = std::move(token); }

    // Registered once by the session controller.
    void setOnUnauthorized(Renewal renewal) { m_onUnauthorized = std::move(renewal); }

    [[nodiscard]] QString origin() const { return m_origin; }
    [[nodiscard]] std::chrono::milliseconds transferTimeout() const { return m_transferTimeout; }
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_transferTimeout = timeout; }

    // The path of the renewal request itself: a 401 to it ends the renewal as failed.
    static inline const QString refreshPath = QStringLiteral("auth/refresh");

private:
    class PendingRenewal;

    [[nodiscard]] QCoro::Task<BackendResponse> send(const QString &path, const QByteArray &body);
    [[nodiscard]] QCoro::Task<bool> sharedRefresh();
    QCoro::Task<> runRenewal(std::shared_ptr<PendingRenewal> renewal);

    const QString m_origin;
    QNetworkAccessManager *const m_network;
    std::optional<QString> m_accessToken;
    std::shared_ptr<PendingRenewal> m_pendingRefresh;
    Renewal m_onUnauthorized;
    std::chrono::milliseconds m_transferTimeout{15000};
};
