// /metrics: its labels come from a fixed set, its text is the Prometheus format, its figures
// move with the traffic, and it answers only on loopback or with the configured token.
// Runs against SQLite, and against PostgreSQL when ZEMVISTA_TEST_DATABASE=postgresql.
#include "serverclient.h"
#include "serverfixture.h"

#include "crypto.h"
#include "metricsroute.h"
#include "servermetrics.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Bearer token shared by every test: scrapeBeyondLoopback configures it as the metrics token and
// sends it, and access compares the header against its Crypto::digest, so any edit must keep both
// sides the same string.
const QString token = u"prometheus-0123456789-abcdef"_qs;

// The samples of a scrape, "name{labels}" → value; fails on a line the format does not allow.
QHash<QString, double> samples(const QByteArray &text, QString *error)
{
    // Capture 1 is the metric name plus its whole brace label set, used as the hash key; capture 4
    // is the value. Label values may not hold a quote, backslash or newline, and a trailing
    // timestamp fails the match, so a route label that leaked raw client text makes the parse
    // fail.
    static const QRegularExpression sample(
        uR"(^([a-zA-Z_:][a-zA-Z0-9_:]*(\{[a-zA-Z_][a-zA-Z0-9_]*="[^"\\\n]*"(,[a-zA-Z_][a-zA-Z0-9_]*="[^"\\\n]*")*\})?) (\S+)$)"_qs);
    // Only HELP and TYPE comments with a valid metric name and some text are skipped; any other
    // line starting with # falls through to the sample pattern and fails.
    static const QRegularExpression comment(uR"(^# (HELP|TYPE) [a-zA-Z_:][a-zA-Z0-9_:]* .+$)"_qs);
    QHash<QString, double> values;
    // Empty lines are dropped, so the trailing newline of a scrape is not an error.
    for (const QString &line : QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts)) {
        if (comment.match(line).hasMatch())
            continue;
        const auto match = sample.match(line);
        bool ok = false;
        const double value = match.captured(4).toDouble(&ok);
        // On the first bad line the error is set and an empty hash returned; on success the error
        // is left untouched, so callers pass an empty string and test it afterwards.
        if (!match.hasMatch() || !ok) {
            *error = u"not a sample: "_qs + line;
            return {};
        }
        // Keys keep the label text exactly as rendered, so lookups must spell labels in the same
        // order and quoting; a repeated key keeps the last value.
        values.insert(match.captured(1), value);
    }
    return values;
}

// Builds a GET /metrics request with only the address and headers set, so MetricsRoute::access can
// be tested without a socket.
ServerRequest requestFrom(const QString &client, const HeaderList &headers)
{
    ServerRequest request;
    request.method = "GET";
    request.path = u"/metrics"_qs;
    request.clientAddress = client;
    request.headers = headers;
    return request;
}

}  // namespace

class TestServerMetrics : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerFixture> m_fixture;

    // Replaces any previous fixture; returns false only when PostgreSQL was asked for and is
    // missing, so callers skip, while any other start failure stops the run.
    bool start(ServerSettings settings = ServerFixture::testSettings())
    {
        m_fixture = std::make_unique<ServerFixture>(ServerFixture::backendFromEnvironment(),
                                                    std::move(settings));
        if (m_fixture->start())
            return true;
        if (!m_fixture->postgresqlMissing())
            qFatal("server did not start: %s", qPrintable(m_fixture->errorString()));
        return false;
    }

    // Returns an empty hash on a non-200 answer, a wrong content type or a line the parser
    // refuses, so callers detect failure through isEmpty or a -1 default.
    QHash<QString, double> scrape(ServerClient &client)
    {
        const ApiReply reply = client.send("GET", u"/metrics"_qs);
        if (reply.status != 200 || reply.header("content-type") != ServerMetrics::contentType) {
            qWarning() << "scrape answered" << reply.status << reply.header("content-type");
            return {};
        }
        QString error;
        auto values = samples(reply.body, &error);
        if (!error.isEmpty())
            qWarning().noquote() << error;
        return values;
    }

private Q_SLOTS:
    // Runs after every test function and data row, so each row that starts a server gets a fresh
    // one.
    void cleanup() { m_fixture.reset(); }

    // Paths become the service's routes; nothing a client makes up becomes a label of its own.
    void routeLabels_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("route");
        QTest::addRow("API") << u"/api/auth/login"_qs << u"/api/auth/login"_qs;
        QTest::addRow("telemetry")
            << u"/api/telemetry/download"_qs << u"/api/telemetry/download"_qs;
        // An unknown path under /api collapses to /api/other rather than keeping the client's
        // spelling.
        QTest::addRow("unknown API") << u"/api/auth/login2"_qs << u"/api/other"_qs;
        QTest::addRow("panel page") << u"/admin/usage"_qs << u"/admin/usage"_qs;
        // The user name in the path is dropped, so each account does not open a label of its own.
        QTest::addRow("a user's action") << u"/admin/users/ayse/disable"_qs << u"/admin/users"_qs;
        QTest::addRow("panel root") << u"/admin/"_qs << u"/admin"_qs;
        // Only /admin and paths under /admin/ count as the panel; a mere shared prefix does not.
        QTest::addRow("panel look-alike") << u"/administrator"_qs << u"other"_qs;
        QTest::addRow("health") << u"/healthz"_qs << u"/healthz"_qs;
        QTest::addRow("scan") << u"/wp-login.php"_qs << u"other"_qs;
        // A quote or newline would break the label syntax, so such paths land in other, which the
        // sample pattern accepts.
        QTest::addRow("quote and newline") << u"/a\"b\nc"_qs << u"other"_qs;
    }

    void routeLabels()
    {
        QFETCH(QString, path);
        QFETCH(QString, route);
        QCOMPARE(ServerMetrics::routeOf(path), route);
    }

    // Sign-ins and stored events are read off the answers of the routes that make them.
    void countsFromAnswers_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("moved");  // the one sample besides requests and latency
        const QString signIns = u"zemvista_signins_total{via=\"%1\",outcome=\"%2\"}"_qs;
        QTest::addRow("program accepted") << QByteArray("POST") << u"/api/auth/login"_qs << 200
                                          << signIns.arg(u"program"_qs, u"accepted"_qs);
        QTest::addRow("program wrong password") << QByteArray("POST") << u"/api/auth/login"_qs
                                                << 401 << signIns.arg(u"program"_qs, u"refused"_qs);
        QTest::addRow("program disabled") << QByteArray("POST") << u"/api/auth/login"_qs << 403
                                          << signIns.arg(u"program"_qs, u"refused"_qs);
        QTest::addRow("program limited") << QByteArray("POST") << u"/api/auth/login"_qs << 429
                                         << signIns.arg(u"program"_qs, u"rate_limited"_qs);
        QTest::addRow("program busy") << QByteArray("POST") << u"/api/auth/login"_qs << 503
                                      << signIns.arg(u"program"_qs, u"busy"_qs);
        // A 400 or 405 on the login route moves no sign-in counter at all.
        QTest::addRow("malformed sign-in")
            << QByteArray("POST") << u"/api/auth/login"_qs << 400 << QString();
        QTest::addRow("GET of the login")
            << QByteArray("GET") << u"/api/auth/login"_qs << 405 << QString();
        QTest::addRow("panel accepted") << QByteArray("POST") << u"/admin/login"_qs << 303
                                        << signIns.arg(u"panel"_qs, u"accepted"_qs);
        QTest::addRow("panel page shown")
            << QByteArray("GET") << u"/admin/login"_qs << 200 << QString();
        QTest::addRow("panel limited") << QByteArray("POST") << u"/admin/login"_qs << 429
                                       << signIns.arg(u"panel"_qs, u"rate_limited"_qs);
        QTest::addRow("query stored")
            << QByteArray("POST") << u"/api/telemetry/query"_qs << 202
            << u"zemvista_telemetry_events_stored_total{kind=\"query\"}"_qs;
        QTest::addRow("download stored")
            << QByteArray("POST") << u"/api/telemetry/download"_qs << 202
            << u"zemvista_telemetry_events_stored_total{kind=\"download\"}"_qs;
        QTest::addRow("event without token")
            << QByteArray("POST") << u"/api/telemetry/query"_qs << 401 << QString();
    }

    void countsFromAnswers()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, moved);
        // Counts straight into a ServerMetrics object; no server or database is involved.
        ServerMetrics metrics(0);
        QString error;
        // Both parses write into the same error string, so the single check after the second
        // covers either failing.
        const auto before = samples(metrics.render({}), &error);
        metrics.countRequest(method, path, status, 30ms);
        const auto after = samples(metrics.render({}), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList changed;
        // Every sample whose value differs from before (absent counts as 0) is collected, except
        // the zemvista_http_request* families, which every request moves; that prefix also covers
        // requests_timed_out_total.
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (before.value(it.key(), 0) != it.value() &&
                !it.key().startsWith(u"zemvista_http_request"_qs))
                changed.append(it.key());
        }
        QCOMPARE(changed, moved.isEmpty() ? QStringList() : QStringList{moved});
        // Each row's path is a known route, so the path doubles as the route label; the one
        // request must show as exactly 1.
        QCOMPARE(after.value(
                     u"zemvista_http_requests_total{route=\"%1\",status=\"%2\"}"_qs.arg(path).arg(
                         status)),
                 1.0);
    }

    // Histogram buckets count every observation at or below their bound, +Inf all of them.
    void latencyHistogram()
    {
        // Observations 1, 5, 40, 3000 and 20000 ms give cumulative buckets: le 0.005 holds 1 and 5
        // ms (bounds are inclusive) = 2; 0.05 adds 40 ms = 3; 2.5 stays 3 since 3 s is above it;
        // 10 adds 3 s = 4; +Inf holds all 5.
        ServerMetrics metrics(0);
        for (const std::chrono::milliseconds elapsed : {1ms, 5ms, 40ms, 3000ms, 20000ms})
            metrics.countRequest("GET", u"/healthz"_qs, 200, elapsed);
        QString error;
        const auto values = samples(metrics.render({}), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString bucket =
            u"zemvista_http_request_duration_seconds_bucket{route=\"/healthz\",le=\"%1\"}"_qs;
        QCOMPARE(values.value(bucket.arg(u"0.005"_qs)), 2.0);
        QCOMPARE(values.value(bucket.arg(u"0.05"_qs)), 3.0);
        QCOMPARE(values.value(bucket.arg(u"2.5"_qs)), 3.0);
        QCOMPARE(values.value(bucket.arg(u"10"_qs)), 4.0);
        QCOMPARE(values.value(bucket.arg(u"+Inf"_qs)), 5.0);
        QCOMPARE(
            values.value(u"zemvista_http_request_duration_seconds_count{route=\"/healthz\"}"_qs),
            5.0);
        // Sum is 0.001 + 0.005 + 0.040 + 3 + 20 = 23.046 seconds, compared with a tolerance
        // because the addition is in floating point.
        QVERIFY(qAbs(values.value(
                         u"zemvista_http_request_duration_seconds_sum{route=\"/healthz\"}"_qs) -
                     23.046) < 1e-9);
    }

    // Who may read: loopback without a proxy in between, or the token's holder.
    void access_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<HeaderList>("headers");
        QTest::addColumn<bool>("tokenConfigured");
        QTest::addColumn<int>("access");
        using A = MetricsRoute::Access;
        const HeaderList none;
        const HeaderList rightToken{{"authorization", "Bearer " + token.toLatin1()}};
        const HeaderList wrongToken{{"authorization", "Bearer " + token.toLatin1() + "x"}};
        const HeaderList proxied{{"x-forwarded-for", "203.0.113.7"}};
        // Loopback, in IPv4, IPv6, IPv4-mapped form or anywhere in 127/8, is allowed with no token
        // even when none is configured.
        QTest::addRow("loopback") << u"127.0.0.1"_qs << none << false << int(A::Allowed);
        QTest::addRow("IPv6 loopback") << u"::1"_qs << none << false << int(A::Allowed);
        QTest::addRow("mapped loopback")
            << u"::ffff:127.0.0.1"_qs << none << false << int(A::Allowed);
        QTest::addRow("another 127/8") << u"127.0.0.2"_qs << none << false << int(A::Allowed);
        QTest::addRow("office network") << u"192.168.1.20"_qs << none << true << int(A::NeedsToken);
        QTest::addRow("office network, token")
            << u"192.168.1.20"_qs << rightToken << true << int(A::Allowed);
        QTest::addRow("office network, wrong token")
            << u"192.168.1.20"_qs << wrongToken << true << int(A::WrongToken);
        // Presenting a token while none is configured is WrongToken, not Allowed.
        QTest::addRow("a token where none is set")
            << u"192.168.1.20"_qs << rightToken << false << int(A::WrongToken);
        // A presented token is checked even from loopback; a wrong one is refused rather than
        // ignored.
        QTest::addRow("loopback, wrong token")
            << u"127.0.0.1"_qs << wrongToken << true << int(A::WrongToken);
        // Any forwarding header (X-Forwarded-For, Forwarded, X-Real-IP) removes the loopback
        // exemption, so the token becomes necessary.
        QTest::addRow("through a proxy on loopback")
            << u"127.0.0.1"_qs << proxied << true << int(A::NeedsToken);
        QTest::addRow("Forwarded header")
            << u"127.0.0.1"_qs << HeaderList{{"forwarded", "for=203.0.113.7"}} << true
            << int(A::NeedsToken);
        QTest::addRow("X-Real-IP header")
            << u"127.0.0.1"_qs << HeaderList{{"x-real-ip", "203.0.113.7"}} << true
            << int(A::NeedsToken);
        // A mapped address counts as loopback only when the embedded IPv4 address is loopback.
        QTest::addRow("mapped office address")
            << u"::ffff:192.168.1.20"_qs << none << true << int(A::NeedsToken);
    }

    void access()
    {
        QFETCH(QString, client);
        QFETCH(HeaderList, headers);
        QFETCH(bool, tokenConfigured);
        QFETCH(int, access);
        // Crypto must be initialised before digest is called.
        QVERIFY(Crypto::initialise());
        // An empty digest stands for no configured token.
        const QByteArray digest = tokenConfigured ? Crypto::digest(token).toLatin1() : QByteArray();
        QCOMPARE(int(MetricsRoute::access(requestFrom(client, headers), digest)), access);
    }

    // A real server: the figures follow sign-ins, events and sessions.
    void figuresMoveWithTraffic()
    {
        if (!start())
            QSKIP(qPrintable(m_fixture->errorString()));
        QVERIFY(m_fixture->addUser(u"ayse"_qs, u"gizli-parola"_qs));
        QVERIFY(m_fixture->addUser(u"mehmet"_qs, u"baska-parola"_qs));
        ServerClient client(m_fixture->origin());
        const auto before = scrape(client);
        QVERIFY(!before.isEmpty());
        // The -1 default makes a missing gauge fail rather than read as 0.
        QCOMPARE(before.value(u"zemvista_sessions_active"_qs, -1), 0.0);

        QCOMPARE(client.login(u"ayse"_qs, u"yanlis"_qs).status, 401);
        const ApiReply signedIn = client.login(u"ayse"_qs, u"gizli-parola"_qs);
        QCOMPARE(signedIn.status, 200);
        const Tokens tokens = ServerClient::tokensOf(signedIn);
        // One wrong password for ayse plus five for mehmet make six refusals; the sixth attempt
        // for mehmet is answered 429 instead.
        for (int i = 0; i < 5; ++i) QCOMPARE(client.login(u"mehmet"_qs, u"yanlis"_qs).status, 401);
        QCOMPARE(client.login(u"mehmet"_qs, u"yanlis"_qs).status, 429);
        QCOMPARE(client.sendQuery(tokens.access).status, 202);
        QCOMPARE(client.sendDownload(tokens.access).status, 202);

        // Figures are compared as differences from the first scrape, and a sample missing from it
        // counts as 0.
        const auto during = scrape(client);
        const auto moved = [&](const QString &name) {
            return during.value(name) - before.value(name);
        };
        const QString signIns = u"zemvista_signins_total{via=\"program\",outcome=\"%1\"}"_qs;
        QCOMPARE(moved(signIns.arg(u"accepted"_qs)), 1.0);
        QCOMPARE(moved(signIns.arg(u"refused"_qs)), 6.0);
        QCOMPARE(moved(signIns.arg(u"rate_limited"_qs)), 1.0);
        QCOMPARE(moved(u"zemvista_telemetry_events_stored_total{kind=\"query\"}"_qs), 1.0);
        QCOMPARE(moved(u"zemvista_telemetry_events_stored_total{kind=\"download\"}"_qs), 1.0);
        QCOMPARE(
            moved(u"zemvista_http_requests_total{route=\"/api/auth/login\",status=\"401\"}"_qs),
            6.0);
        // Eight login requests: one 401 and one 200 for ayse, five 401 and one 429 for mehmet.
        QCOMPARE(
            moved(u"zemvista_http_request_duration_seconds_count{route=\"/api/auth/login\"}"_qs),
            8.0);
        // Two scrapes have run, yet the count is 1: a scrape's own request is counted only after
        // its output is rendered.
        QCOMPARE(
            during.value(u"zemvista_http_requests_total{route=\"/metrics\",status=\"200\"}"_qs),
            1.0);
        QCOMPARE(during.value(u"zemvista_sessions_active"_qs), 1.0);
        QCOMPARE(during.value(u"zemvista_database_errors_total"_qs), 0.0);

        // Logging out the only session brings the active-session gauge back to 0.
        QCOMPARE(client.logout(tokens.refresh, tokens.access).status, 200);
        QCOMPARE(scrape(client).value(u"zemvista_sessions_active"_qs, -1), 0.0);
    }

    // The listener's bounds show: connections held, refused at the per-address cap, requests
    // that ran over their deadline.
    void connectionFigures()
    {
        ServerSettings settings = ServerFixture::testSettings();
        // Two connections per address and a 300 ms deadline make the cap and the timeout reachable
        // within the test.
        settings.maxConnectionsPerAddress = 2;
        settings.requestTimeoutMs = 300;
        if (!start(settings))
            QSKIP(qPrintable(m_fixture->errorString()));
        // Sends a request cut off mid-header, so the server keeps waiting until the deadline
        // expires.
        const auto halfSent = [&](QTcpSocket &socket) {
            socket.connectToHost(QHostAddress::LocalHost, m_fixture->port());
            return socket.waitForConnected(5000) &&
                   socket.write("GET /healthz HTTP/1.1\r\nHo") > 0 && socket.flush();
        };
        QTcpSocket first, second, third;
        QVERIFY(halfSent(first));
        QVERIFY(halfSent(second));
        // The pause lets the server register the first two connections before the third arrives,
        // so the third is the one over the cap.
        QTest::qWait(50);
        QVERIFY(halfSent(third));
        // The slow ones run over their deadline (408); the third was refused at the cap.
        QTRY_COMPARE_WITH_TIMEOUT(first.state(), QAbstractSocket::UnconnectedState, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QAbstractSocket::UnconnectedState, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(third.state(), QAbstractSocket::UnconnectedState, 5000);
        // Only the first socket's answer is read; the second must also time out for the counter
        // below to read 2.
        QVERIFY(first.readAll().startsWith("HTTP/1.1 408"));
        QVERIFY(third.readAll().startsWith("HTTP/1.1 503"));

        ServerClient client(m_fixture->origin());
        const auto values = scrape(client);
        QCOMPARE(values.value(u"zemvista_http_requests_timed_out_total"_qs, -1), 2.0);
        QCOMPARE(
            values.value(
                u"zemvista_http_connections_refused_total{cap=\"max-connections-per-address\"}"_qs,
                -1),
            1.0);
        QCOMPARE(values.value(
                     u"zemvista_http_connections_refused_total{cap=\"max-connections\"}"_qs, -1),
                 0.0);
        // The three test sockets are closed by now, so the only open connection left is the
        // scrape's own.
        QCOMPARE(values.value(u"zemvista_http_connections_open"_qs, -1), 1.0);  // the scrape's
    }

    // Through the service's own HTTP: a scrape that comes from beyond loopback (as a trusted
    // proxy names it, or through an untrusted one) needs the token.
    void scrapeBeyondLoopback_data()
    {
        QTest::addColumn<bool>("trustProxy");
        QTest::addColumn<bool>("tokenConfigured");
        QTest::addColumn<HeaderList>("headers");
        QTest::addColumn<int>("status");
        const QByteArray bearer = "Bearer " + token.toLatin1();
        const HeaderList remote{{"X-Forwarded-For", "203.0.113.7"}};
        const HeaderList remoteWithToken{{"X-Forwarded-For", "203.0.113.7"},
                                         {"Authorization", bearer}};
        QTest::addRow("loopback") << false << true << HeaderList() << 200;
        QTest::addRow("remote through a trusted proxy") << true << true << remote << 401;
        QTest::addRow("remote with the token") << true << true << remoteWithToken << 200;
        QTest::addRow("remote with another token")
            << true << true
            << HeaderList{{"X-Forwarded-For", "203.0.113.7"}, {"Authorization", bearer + "x"}}
            << 401;
        // An untrusted proxy's forwarding header still drops the loopback exemption, giving the
        // same 401.
        QTest::addRow("through an untrusted proxy") << false << true << remote << 401;
        // A remote client with no token configured gets 403 rather than 401.
        QTest::addRow("remote, no token set") << true << false << remote << 403;
    }

    void scrapeBeyondLoopback()
    {
        QFETCH(bool, trustProxy);
        QFETCH(bool, tokenConfigured);
        QFETCH(HeaderList, headers);
        QFETCH(int, status);
        ServerSettings settings = ServerFixture::testSettings();
        if (trustProxy)
            settings.trustedProxies = {u"127.0.0.1"_qs};
        if (tokenConfigured)
            settings.metricsToken = token;
        if (!start(settings))
            QSKIP(qPrintable(m_fixture->errorString()));
        ServerClient client(m_fixture->origin());
        const ApiReply reply = client.send("GET", u"/metrics"_qs, {}, headers);
        QCOMPARE(reply.status, status);
        // The metrics body is sent only with a 200; refusals must not leak it.
        QCOMPARE(reply.body.contains("zemvista_http_requests_total"), status == 200);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestServerMetrics)
#include "tst_servermetrics.moc"
