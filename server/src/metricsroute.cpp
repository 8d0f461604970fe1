/*
 * Serves the metrics page to a Prometheus scraper, and only after access() has cleared the
 * request. The constructor digests the configured token once and keeps only that digest. Per
 * request, handle() rejects anything but GET, maps the access outcome to 401 or 403, and otherwise
 * builds a ServerMetrics::Snapshot. The snapshot takes connection figures from the optional
 * callback and an open-session count from the database. ServerMetrics::render turns it into the
 * response body.
 */
#include "metricsroute.h"

#include "clientaddress.h"
#include "clock.h"
#include "crypto.h"
#include "database.h"
#include "servermetrics.h"

#include <algorithm>

namespace {

// Headers a proxy adds: a request carrying one came from somewhere else, whatever its peer.
bool forwarded(const ServerRequest &request)
{
    // Header names are matched exactly against these lowercase spellings. Any one of them, with
    // any value, marks the request as proxied.
    return std::any_of(request.headers.cbegin(), request.headers.cend(), [](const auto &header) {
        return header.first == "forwarded" || header.first == "x-forwarded-for" ||
               header.first == "x-real-ip";
    });
}

}  // namespace

MetricsRoute::MetricsRoute(ServerMetrics &metrics, Database &database, const Clock &clock,
                           qint64 sessionIdleMs, const QString &token,
                           std::function<HttpServer::Figures()> connections)
    : m_metrics(metrics),
      m_database(database),
      m_clock(clock),
      m_sessionIdleMs(sessionIdleMs),
      m_tokenDigest(token.isEmpty() ? QByteArray() : Crypto::digest(token).toLatin1()),
      m_connections(std::move(connections))
{
}

MetricsRoute::Access MetricsRoute::access(const ServerRequest &request,
                                          const QByteArray &tokenDigest)
{
    // A presented token decides the outcome on its own, even from loopback. A wrong token is never
    // excused by a local peer. When no token is configured the digest is empty, so every presented
    // token yields WrongToken.
    const QString presented = request.bearerToken();
    if (!presented.isEmpty()) {
        // Digests of equal length, compared in constant time: neither the token's length nor
        // where it differs shows in the time.
        return !tokenDigest.isEmpty() &&
                       Crypto::equal(Crypto::digest(presented).toLatin1(), tokenDigest)
                   ? Access::Allowed
                   : Access::WrongToken;
    }
    // Without a token, only a direct loopback peer is allowed. A loopback peer carrying proxy
    // headers is treated as remote.
    return ClientAddress::isLoopback(request.clientAddress) && !forwarded(request)
               ? Access::Allowed
               : Access::NeedsToken;
}

QCoro::Task<ServerResponse> MetricsRoute::handle(ServerRequest request)
{
    if (request.method != "GET") {
        co_return ServerResponse::error(405, u"method_not_allowed"_qs,
                                        u"Bu adres yalnızca GET isteği kabul eder."_qs)
            .withHeader("Allow", "GET");
    }
    switch (access(request, m_tokenDigest)) {
        case Access::Allowed:
            break;
        case Access::WrongToken:
            co_return ServerResponse::error(401, u"invalid_token"_qs,
                                            u"Ölçümler için verilen anahtar geçersiz."_qs)
                .withHeader("WWW-Authenticate", "Bearer error=\"invalid_token\"");
        case Access::NeedsToken:
            // NeedsToken with no token configured gets 403, since no token could ever succeed.
            // Otherwise the 401 carries a Bearer challenge.
            if (m_tokenDigest.isEmpty()) {
                co_return ServerResponse::error(
                    403, u"forbidden"_qs,
                    u"Ölçümler yalnızca sunucunun kendisinden okunabilir."_qs);
            }
            co_return ServerResponse::error(401, u"unauthorized"_qs,
                                            u"Ölçümler için anahtar gerekiyor."_qs)
                .withHeader("WWW-Authenticate", "Bearer");
    }

    ServerMetrics::Snapshot snapshot;
    if (m_connections)
        snapshot.connections = m_connections();
    // Activity after this cutoff counts as an open session. With a clock at 1,000,000 ms and an
    // idle limit of 600,000 ms, sessions active since 400,000 are counted.
    const qint64 openSince = m_clock.nowMs() - m_sessionIdleMs;
    try {
        auto counting = m_database.run(
            [openSince](Store &store) { return store.countOpenSessions(openSince); });
        snapshot.sessionsActive = co_await std::move(counting);
    } catch (const std::exception &) {
        m_metrics.countDatabaseError();
    }
    ServerResponse response;
    response.contentType = ServerMetrics::contentType;
    response.body = m_metrics.render(snapshot);
    co_return response;
}
