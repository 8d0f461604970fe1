/*
 * Assembles the HTTP service and runs its life cycle. The constructor builds the services over the
 * core's database, gives usage reports a second read-only connection under SQLite, and hands every
 * request to observe, which times and counts it around dispatch; dispatch routes each request by
 * its path. start opens and migrates the database, refuses a non-loopback address while the
 * administrator still has the initial password, then listens and starts the periodic purge. stop
 * drains the connections and then stops the databases.
 */
#include "zemvistaserver.h"

#include "adminpanel.h"
#include "apiroutes.h"
#include "authservice.h"
#include "httpserver.h"
#include "metricsroute.h"
#include "serverlog.h"
#include "servermetrics.h"
#include "telemetryservice.h"
#include "usageservice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <sys/resource.h>

namespace {

// The timer purges expired tokens and sessions and old failures every ten minutes.
constexpr std::chrono::minutes purgeInterval{10};
// How long a failed write keeps the health check failing when no write succeeds after it.
constexpr std::chrono::seconds writeFailureMemory{30};

AuthPolicy policyOf(const ServerSettings &settings)
{
    AuthPolicy policy;
    policy.accessTokenTtlMs = settings.accessTokenTtlMs;
    policy.refreshTokenTtlMs = settings.refreshTokenTtlMs;
    policy.failuresPerName = settings.loginLimitPerName;
    policy.failuresPerAddress = settings.loginLimitPerAddress;
    policy.failureWindowMs = settings.loginLimitWindowMs;
    policy.panelSessionTtlMs = settings.panelSessionTtlMs;
    return policy;
}

// Descriptors kept free beside the connections: database, log, TLS, the hashing threads.
constexpr int reservedDescriptors = 64;

HttpServerOptions httpOptionsOf(const ServerSettings &settings)
{
    HttpServerOptions options;
    options.maxBodyBytes = settings.maxBodyBytes;
    options.requestTimeout = std::chrono::milliseconds(settings.requestTimeoutMs);
    options.idleTimeout = std::chrono::milliseconds(settings.idleTimeoutMs);
    options.maxConnections = settings.maxConnections;
    // Connections beyond the descriptor limit would fail to be accepted: the cap stays below.
    rlimit descriptors{};
    // Example: with a descriptor limit of 1024 and 2000 configured connections, the cap becomes
    // 960; a limit of 64 or less still leaves one connection. An unlimited or unreadable limit
    // keeps the configured value.
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY &&
        qint64(descriptors.rlim_cur) - reservedDescriptors < options.maxConnections) {
        options.maxConnections =
            int(qMax<qint64>(1, qint64(descriptors.rlim_cur) - reservedDescriptors));
        LogLine("listener.capped")
            .add("max_connections", options.maxConnections)
            .add("descriptor_limit", qint64(descriptors.rlim_cur));
    }
    options.maxConnectionsPerAddress = settings.maxConnectionsPerAddress;
    // A trusted proxy that does not parse stops the start with an error instead of being skipped.
    for (const QString &proxy : settings.trustedProxies) {
        const auto subnet = HttpServer::parseSubnet(proxy);
        if (!subnet)
            throw StartError(u"invalid trusted proxy '%1'"_qs.arg(proxy));
        options.trustedProxies.append(*subnet);
    }
    return options;
}

// Loads the certificate chain and the private key named in the settings; a missing, unreadable or
// unparsable file stops the start.
QSslConfiguration tlsConfiguration(const ServerSettings &settings)
{
    if (!QSslSocket::supportsSsl())
        throw StartError(u"TLS is not available: Qt found no OpenSSL library"_qs);
    QFile certificateFile(settings.tlsCertificate);
    if (!certificateFile.open(QIODevice::ReadOnly))
        throw StartError(u"cannot read the TLS certificate %1: %2"_qs.arg(
            settings.tlsCertificate, certificateFile.errorString()));
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certificateFile.readAll());
    if (chain.isEmpty())
        throw StartError(u"%1 holds no PEM certificate"_qs.arg(settings.tlsCertificate));
    QFile keyFile(settings.tlsKey);
    if (!keyFile.open(QIODevice::ReadOnly))
        throw StartError(
            u"cannot read the TLS key %1: %2"_qs.arg(settings.tlsKey, keyFile.errorString()));
    const QByteArray keyData = keyFile.readAll();
    // The key is tried as RSA, then as EC; no passphrase is given, so an encrypted key parses as
    // neither.
    QSslKey key(keyData, QSsl::Rsa);
    if (key.isNull())
        key = QSslKey(keyData, QSsl::Ec);
    if (key.isNull())
        throw StartError(u"%1 holds no unencrypted PEM RSA or EC key"_qs.arg(settings.tlsKey));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    // Clients are not asked for certificates; only the server presents one, over TLS 1.2 or later.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    return configuration;
}

}  // namespace

ZemvistaServer::ZemvistaServer(ServerSettings settings, const Clock &clock, QObject *parent)
    : QObject(parent), m_core(std::move(settings), clock)
{
    // Each service receives references to those made before it. m_http is created last, so the
    // metrics callback checks it for null.
    const ServerSettings &s = m_core.settings();
    m_auth = std::make_unique<AuthService>(m_core.database(), m_core.hasher(), clock, policyOf(s));
    m_telemetry = std::make_unique<TelemetryService>(m_core.database(), clock);
    m_api = std::make_unique<ApiRoutes>(*m_auth, *m_telemetry);
    // SQLite: reports read through a second connection beside the writer. PostgreSQL: the
    // same pool serves both.
    Database *reports = &m_core.database();
    if (m_core.database().dialect() == Store::Dialect::Sqlite) {
        m_reports = std::make_unique<Database>(m_core.database().target(), 1, true);
        reports = m_reports.get();
    }
    m_usage = std::make_unique<UsageService>(*reports, clock);
    m_panel =
        std::make_unique<AdminPanel>(*m_auth, m_core.accounts(), *m_usage, s.refreshTokenTtlMs);
    m_metrics = std::make_unique<ServerMetrics>(clock.nowMs());
    m_metricsRoute = std::make_unique<MetricsRoute>(
        *m_metrics, m_core.database(), clock, s.refreshTokenTtlMs, s.metricsToken,
        [this] { return m_http ? m_http->figures() : HttpServer::Figures(); });
    // The server is a QObject child of this one, but the destructor deletes it explicitly.
    m_http = new HttpServer([this](ServerRequest request) { return observe(std::move(request)); },
                            httpOptionsOf(s), this);
    m_purgeTimer.setInterval(purgeInterval);
    connect(&m_purgeTimer, &QTimer::timeout, this, [this] { purge(); });
}

ZemvistaServer::~ZemvistaServer()
{
    // The unique_ptr members are destroyed only after this body runs. Deleting the server here
    // means it and its request handler, which reaches m_api, m_panel and m_metrics through this,
    // are gone before those services are.
    delete m_http;
    m_http = nullptr;
}

std::optional<std::pair<QHostAddress, quint16>> ZemvistaServer::parseListen(const QString &text)
{
    // The last colon splits the host from the port, so bracketed IPv6 works: "[::1]:8090" gives
    // ::1 and 8090. "::1:8090" is refused as an unbracketed IPv6 host, and ":8090" is refused for
    // having no host.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    bool ok = false;
    // Port 0 is accepted; a value that is not a number or is above 65535 is refused.
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535)
        return std::nullopt;
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(u':'))
        return std::nullopt;
    // "localhost" becomes the IPv4 loopback; any other host must be a literal address, because
    // QHostAddress resolves no names.
    const QHostAddress address =
        host == u"localhost"_qs ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(host);
    if (address.isNull())
        return std::nullopt;
    return std::pair(address, quint16(port));
}

QCoro::Task<> ZemvistaServer::start()
{
    const ServerSettings &settings = m_core.settings();
    const auto listen = parseListen(settings.listen);
    if (!listen) {
        throw StartError(
            u"invalid listen address '%1' (expected ADDR:PORT, e.g. 127.0.0.1:8090)"_qs.arg(
                settings.listen));
    }
    std::optional<QSslConfiguration> tls;
    // The TLS files are read before the database is opened, so a bad certificate stops the start
    // early.
    if (!settings.tlsCertificate.isEmpty()) {
        tls = tlsConfiguration(settings);
        m_scheme = u"https"_qs;
    }
    // A one-program office install stays one command: SQLite is brought up to date at start.
    // Instances sharing PostgreSQL are not: older ones may still be running on it.
    Store::SchemaChange allowed = Store::SchemaChange::Upgrade;
    // Never only checks the schema, Auto on PostgreSQL may only create a new one, and every other
    // setting also upgrades.
    if (settings.migrate == ServerSettings::Migrate::Never)
        allowed = Store::SchemaChange::None;
    else if (settings.migrate == ServerSettings::Migrate::Auto &&
             m_core.database().dialect() == Store::Dialect::Postgresql)
        allowed = Store::SchemaChange::Create;
    auto opening = m_core.open(allowed);
    co_await std::move(opening);
    auto initialCheck = m_core.accounts().adminHasInitialPassword();
    m_adminHasInitialPassword = co_await std::move(initialCheck);
    // The check runs after opening, because it reads the accounts, and before listening, so a
    // non-loopback address is never opened while the initial password is set.
    if (m_adminHasInitialPassword && !listen->first.isLoopback()) {
        throw StartError(
            u"refusing to listen on %1: the administrator \"%2\" still has the initial password. "
            "Change it first (zemvista-server user passwd %2, or in the admin panel while "
            "listening on 127.0.0.1)"_qs.arg(settings.listen,
                                             QLatin1String(ServerSettings::adminName)));
    }
    QString error;
    if (!m_http->listenOn(listen->first, listen->second, tls, &error))
        throw StartError(u"cannot listen on %1: %2"_qs.arg(settings.listen, error));
    // Set only after listening succeeds; origin uses it for the log line.
    m_address = listen->first;
    LogLine("server.started")
        .add("listen", origin())
        .add("database", m_core.database().target().describe());
    // The first purge runs at once instead of after a full interval.
    m_purgeTimer.start();
    purge();
}

QCoro::Task<> ZemvistaServer::stop(std::chrono::milliseconds grace)
{
    // A second call returns at once.
    if (m_stopped)
        co_return;
    m_stopped = true;
    m_purgeTimer.stop();
    // Taken before draining and before the databases stop, for the closing log line.
    const QString listened = origin();
    auto draining = m_http->drain(grace);
    co_await std::move(draining);
    // The databases stop only after the in-flight requests have drained, the reports connection
    // first.
    if (m_reports)
        m_reports->stop();
    m_core.database().stop();
    LogLine("server.stopped").add("listen", listened);
}

quint16 ZemvistaServer::port() const
{
    return m_http->port();
}

QString ZemvistaServer::origin() const
{
    QString host = m_address.toString();
    if (m_address.protocol() == QAbstractSocket::IPv6Protocol)
        host = u'[' + host + u']';
    return m_scheme + u"://"_qs + host + u':' + QString::number(port());
}

QCoro::Task<ServerResponse> ZemvistaServer::observe(ServerRequest request)
{
    QElapsedTimer timer;
    timer.start();
    // Method and path are copied before the request is moved into dispatch, because the counters
    // need them afterwards.
    const QByteArray method = request.method;
    const QString path = request.path;
    ServerResponse response;
    try {
        auto handling = dispatch(std::move(request));
        response = co_await std::move(handling);
    } catch (const std::exception &error) {
        // The HTTP server answers 500.
        if (dynamic_cast<const StoreError *>(&error))
            m_metrics->countDatabaseError();
        // A request that throws is counted as a 500 with its elapsed time and the exception is
        // rethrown; a StoreError is also counted as a database error.
        m_metrics->countRequest(method, path, 500, std::chrono::nanoseconds(timer.nsecsElapsed()));
        throw;
    }
    m_metrics->countRequest(method, path, response.status,
                            std::chrono::nanoseconds(timer.nsecsElapsed()));
    co_return response;
}

QCoro::Task<ServerResponse> ZemvistaServer::dispatch(ServerRequest request)
{
    // Routes are checked in this order. "/admin" and paths under "/admin/" go to the panel, so
    // "/administrator" falls through to the 404.
    if (request.path.startsWith(u"/api/"_qs)) {
        auto handling = m_api->handle(std::move(request));
        co_return co_await std::move(handling);
    }
    if (request.path == u"/admin"_qs || request.path.startsWith(u"/admin/"_qs)) {
        auto handling = m_panel->handle(std::move(request));
        co_return co_await std::move(handling);
    }
    if (request.path == u"/"_qs && request.method == "GET")
        co_return ServerResponse::redirect(u"/admin"_qs);
    if (request.path == u"/metrics"_qs) {
        auto handling = m_metricsRoute->handle(std::move(request));
        co_return co_await std::move(handling);
    }
    if (request.path == u"/healthz"_qs) {
        // Healthy only while the database takes writes: reads still work on a full disk.
        QString failure;
        try {
            // probeWrite commits a write that changes nothing, so a database that takes no writes
            // fails here even while reads still work.
            auto job = m_core.database().run([](Store &store) { store.probeWrite(); },
                                             Database::Purpose::Probe);
            co_await std::move(job);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
            m_metrics->countDatabaseError();
        }
        // The probe is small: it may fit where the last real write did not.
        if (failure.isEmpty() && m_core.database().writesFailing(writeFailureMemory))
            failure = u"the last write failed for want of storage"_qs;
        // A line is logged only when the state changes between healthy and failing, and the reason
        // is added when failing starts.
        if (failure.isEmpty() != m_healthy) {
            m_healthy = failure.isEmpty();
            LogLine line(m_healthy ? "health.recovered" : "health.failing");
            if (!m_healthy)
                line.add("reason", failure);
        }
        co_return m_healthy ? ServerResponse::json(200, {{u"status"_qs, u"ok"_qs}})
                            : ServerResponse::error(503, u"database_unavailable"_qs,
                                                    u"Veritabanına yazılamıyor."_qs);
    }
    co_return ServerResponse::error(404, u"not_found"_qs, u"İstenen adres bulunamadı."_qs);
}

QCoro::Task<> ZemvistaServer::purge()
{
    const qint64 now = m_core.clock().nowMs();
    const ServerSettings &settings = m_core.settings();
    // Failures older than the sign-in window are dropped, and so are the refresh tokens of
    // sessions idle for longer than a refresh token lives.
    const qint64 failuresBefore = now - settings.loginLimitWindowMs;
    const qint64 idleBefore = now - settings.refreshTokenTtlMs;
    try {
        auto job = m_core.database().run([now, failuresBefore, idleBefore](Store &store) {
            store.purge(now, failuresBefore, idleBefore);
        });
        co_await std::move(job);
    } catch (const std::exception &error) {
        // The error is counted and logged instead of thrown, so the timer keeps running and the
        // next interval tries again.
        m_metrics->countDatabaseError();
        qCWarning(lcServer).noquote() << "purge failed:" << error.what();
    }
}
