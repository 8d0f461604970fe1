// GET /metrics: the service's figures (ServerMetrics) for a Prometheus scraper. Answered to a
// client on loopback that came through no proxy, or to one presenting the bearer token of the
// metrics-token setting; to nobody else, so that a reverse proxy forwarding everything to the
// service does not open it to the world. The token is compared in constant time and never
// logged.
#pragma once

#include "servermessage.h"

#include "httpserver.h"

#include <QCoro/QCoroTask>

#include <functional>

class Clock;
class Database;
class ServerMetrics;

class MetricsRoute final
{
    Q_DISABLE_COPY_MOVE(MetricsRoute)

public:
    // Sessions count as active until idle for sessionIdleMs (the refresh token's lifetime).
    MetricsRoute(ServerMetrics &metrics, Database &database, const Clock &clock,
                 qint64 sessionIdleMs, const QString &token,
                 std::function<HttpServer::Figures()> connections);

    [[nodiscard]] QCoro::Task<ServerResponse> handle(ServerRequest request);

    enum class Access { Allowed, NeedsToken, WrongToken };
    // tokenDigest: Crypto::digest of the configured token, empty when none is.
    [[nodiscard]] static Access access(const ServerRequest &request, const QByteArray &tokenDigest);

private:
    ServerMetrics &m_metrics;
    Database &m_database;
    const Clock &m_clock;
    const qint64 m_sessionIdleMs;
    const QByteArray m_tokenDigest;
    const std::function<HttpServer::Figures()> m_connections;
};
