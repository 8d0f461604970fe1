// The running service: the shared core, sign-in and telemetry, the API and the admin panel
// behind one HTTP server. main() creates one; tests create their own on a free loopback port.
#pragma once

#include "servermessage.h"
#include "servicecore.h"

#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class AdminPanel;
class ApiRoutes;
class AuthService;
class HttpServer;
class MetricsRoute;
class ServerMetrics;
class TelemetryService;
class UsageService;

class ZemvistaServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ZemvistaServer)

public:
    ZemvistaServer(ServerSettings settings, const Clock &clock, QObject *parent = nullptr);
    ~ZemvistaServer() override;

    // Opens the database, creates the first administrator, then listens. Refuses an address
    // beyond loopback while "admin" still has the initial password. Throws StartError.
    [[nodiscard]] QCoro::Task<> start();
    // Stops accepting, lets requests in flight finish (up to grace), closes the database.
    [[nodiscard]] QCoro::Task<> stop(std::chrono::milliseconds grace = std::chrono::seconds(10));

    [[nodiscard]] quint16 port() const;
    // "http://127.0.0.1:PORT" (https with TLS), as the program's backendOrigin would name it.
    [[nodiscard]] QString origin() const;
    [[nodiscard]] bool adminHasInitialPassword() const { return m_adminHasInitialPassword; }

    [[nodiscard]] ServiceCore &core() { return m_core; }
    [[nodiscard]] AuthService &auth() { return *m_auth; }
    [[nodiscard]] ServerMetrics &metrics() { return *m_metrics; }
    // The listener's reading and answering, for reaching the routes without a socket.
    [[nodiscard]] HttpServer &http() { return *m_http; }

    // "ADDR:PORT", "[IPv6]:PORT" or "localhost:PORT"; nullopt when malformed.
    [[nodiscard]] static std::optional<std::pair<QHostAddress, quint16>> parseListen(
        const QString &text);

private:
    // dispatch(), timed and counted for /metrics.
    QCoro::Task<ServerResponse> observe(ServerRequest request);
    QCoro::Task<ServerResponse> dispatch(ServerRequest request);
    QCoro::Task<> purge();

    ServiceCore m_core;
    std::unique_ptr<AuthService> m_auth;
    std::unique_ptr<TelemetryService> m_telemetry;
    std::unique_ptr<ApiRoutes> m_api;
    std::unique_ptr<Database> m_reports;
    std::unique_ptr<UsageService> m_usage;
    std::unique_ptr<AdminPanel> m_panel;
    std::unique_ptr<ServerMetrics> m_metrics;
    std::unique_ptr<MetricsRoute> m_metricsRoute;
    HttpServer *m_http = nullptr;
    QTimer m_purgeTimer;
    QString m_scheme = QStringLiteral("http");
    QHostAddress m_address;
    bool m_adminHasInitialPassword = false;
    bool m_healthy = true;  // the last health check's finding
    bool m_stopped = false;
};
