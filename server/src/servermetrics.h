// The service's figures for operators, written in the Prometheus text format: requests by
// route and status with their latency, sign-ins by outcome, usage events stored, database
// errors, and the sessions open at the time of the scrape.
//
// Every label comes from a fixed set (a request's path becomes one of the service's own routes
// or "other"), so no client can make the series grow, and nothing names a user or a token.
// Sign-ins and stored events are read off the answers of the routes that make them: the API's
// login (200 accepted; 401, 403 refused; 429 rate-limited; 503 busy: the password checks were
// queued full), the panel's login (303 accepted; 401, 403 refused; 429 rate-limited; 503 busy)
// and the telemetry routes (202 stored). Counting may happen on any thread.
#pragma once

#include "httpserver.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>
#include <chrono>
#include <mutex>
#include <optional>

class ServerMetrics final
{
    Q_DISABLE_COPY_MOVE(ServerMetrics)

public:
    explicit ServerMetrics(qint64 startedAtMs);

    // The route label of a path: one of the service's routes, or "other".
    [[nodiscard]] static QString routeOf(const QString &path);

    void countRequest(const QByteArray &method, const QString &path, int status,
                      std::chrono::nanoseconds elapsed);
    void countDatabaseError();

    // What is read at the time of the scrape; a figure that could not be read is left out.
    struct Snapshot
    {
        std::optional<qint64> sessionsActive;
        std::optional<HttpServer::Figures> connections;
    };
    [[nodiscard]] QByteArray render(const Snapshot &snapshot) const;

    static constexpr const char *contentType = "text/plain; version=0.0.4; charset=utf-8";

private:
    // Upper bounds in seconds, Prometheus's defaults.
    static constexpr std::array<double, 11> buckets{0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                                                    0.5,   1,    2.5,   5,    10};
    struct Latency
    {
        std::array<qint64, buckets.size()> counts{};  // per bucket, not cumulative
        qint64 count = 0;
        double sum = 0;
    };
    enum Outcome { Accepted, Refused, RateLimited, Busy, OutcomeCount };
    enum Via { Program, Panel, ViaCount };

    const qint64 m_startedAtMs;
    mutable std::mutex m_mutex;
    QHash<std::pair<QString, int>, qint64> m_requests;  // (route, status)
    QHash<QString, Latency> m_latency;                  // route
    std::array<std::array<qint64, OutcomeCount>, ViaCount> m_signIns{};
    qint64 m_queriesStored = 0;
    qint64 m_downloadsStored = 0;
    qint64 m_databaseErrors = 0;
};
