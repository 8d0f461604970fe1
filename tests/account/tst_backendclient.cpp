// The backend client on the wire: the request it sends, the renewal after a 401 and its
// repetition, and a server that stops answering. Answers come from a recording loopback
// server where the real backend cannot be made to give them.

#include <awaittask.h>
#include <backendclient.h>
#include <backendtransporterror.h>
#include <memorysecurestore.h>
#include <recordinghttpserver.h>
#include <sessioncontroller.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QByteArray authAnswer(const QByteArray &accessToken, const QByteArray &refreshToken)
{
    return R"({"accessToken":")" + accessToken + R"(","refreshToken":")" + refreshToken +
           R"(","user":{"id":"1","username":"admin","displayName":"Yönetici","email":"",)"
           R"("role":"admin","active":true}})";
}

HttpTestResponse json(int status, QByteArray body)
{
    return {status, {{"Content-Type", "application/json"}}, std::move(body)};
}

}  // namespace

class TestBackendClient : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_network;

private Q_SLOTS:
    void sendsOnePostWithTheHeadersInOrder()
    {
        RecordingHttpServer server;
        server.setHandler([](const RecordedHttpRequest &) {
            return json(500, R"({"code":"internal","message":"Sunucu hatası"})");
        });
        BackendClient client(server.url(u""_s), &m_network);

        const BackendResponse response = blockingWait(client.post(
            u"auth/login"_s, {{u"username"_s, u"ayşe"_s}, {u"password"_s, u" gizli "_s}}));
        QCOMPARE(response.statusCode, 500);
        QCOMPARE(response.text(), uR"({"code":"internal","message":"Sunucu hatası"})"_s);

        QCOMPARE(server.requests().size(), 1);
        const RecordedHttpRequest &signIn = server.requests().first();
        QCOMPARE(signIn.method, "POST");
        QCOMPARE(signIn.target, "/api/auth/login");
        QCOMPARE(signIn.header("Content-Type"), std::optional<QByteArray>("application/json"));
        QCOMPARE(signIn.header("Accept"), std::optional<QByteArray>("application/json"));
        QVERIFY(!signIn.header("Authorization"));
        QVERIFY(!signIn.header("Cookie"));
        QCOMPARE(signIn.body, u"{\"username\":\"ayşe\",\"password\":\" gizli \"}"_s.toUtf8());

        client.setAccessToken(u"erişim-1"_s);
        const BackendResponse again = blockingWait(client.post(u"telemetry/query"_s, {}));
        QCOMPARE(again.statusCode, 500);
        const RecordedHttpRequest &report = server.requests().at(1);
        QCOMPARE(report.target, "/api/telemetry/query");
        QCOMPARE(report.header("Authorization"),
                 std::optional<QByteArray>(u"Bearer erişim-1"_s.toUtf8()));
        QCOMPARE(report.body, "{}");
        // Ours in the order the backend expects; whatever Qt adds comes elsewhere.
        QList<QByteArray> ours = report.headerNames();
        ours.removeIf([](const QByteArray &name) {
            return name != "Content-Type" && name != "Accept" && name != "Authorization";
        });
        QCOMPARE(ours, QList<QByteArray>({"Content-Type", "Accept", "Authorization"}));
    }

    // A renewal that succeeds is followed by one repetition with the new token, whose answer is
    // returned whatever it is; a renewal refused, or failed, ends with the first 401.
    void repeatsOnceAfterARenewal_data()
    {
        QTest::addColumn<int>("refreshStatus");
        QTest::addColumn<QList<QByteArray>>("targets");
        QTest::addColumn<bool>("tokenKept");
        QTest::addRow("renewed, still refused")
            << 200
            << QList<QByteArray>{"/api/telemetry/query", "/api/auth/refresh",
                                 "/api/telemetry/query"}
            << true;
        QTest::addRow("renewal refused")
            << 401 << QList<QByteArray>{"/api/telemetry/query", "/api/auth/refresh"} << false;
        // The backend's own trouble says nothing about the session: the token stays.
        QTest::addRow("renewal answered 500")
            << 500 << QList<QByteArray>{"/api/telemetry/query", "/api/auth/refresh"} << true;
    }

    void repeatsOnceAfterARenewal()
    {
        QFETCH(int, refreshStatus);
        QFETCH(QList<QByteArray>, targets);
        QFETCH(bool, tokenKept);

        RecordingHttpServer server;
        server.setHandler([refreshStatus](const RecordedHttpRequest &request) {
            if (request.target == "/api/auth/refresh")
                return json(refreshStatus, refreshStatus == 200 ? authAnswer("yeni", "r2")
                                                                : QByteArray(R"({"code":"x"})"));
            return json(401, R"({"code":"unauthorized","message":"Oturum geçersiz."})");
        });
        BackendClient client(server.url(u""_s), &m_network);
        MemorySecureStore store;
        SessionController session(&client, &store);
        QVERIFY(awaitFailure(store.write(SessionController::refreshTokenKey, u"r1"_s)).isEmpty());
        client.setAccessToken(u"eski"_s);

        const BackendResponse response =
            blockingWait(client.post(u"telemetry/query"_s, {{u"ada"_s, u"7"_s}}));
        QCOMPARE(response.statusCode, 401);
        QList<QByteArray> sent;
        for (const RecordedHttpRequest &request : server.requests()) sent << request.target;
        QCOMPARE(sent, targets);
        QCOMPARE(server.requests().at(1).body, "{\"refreshToken\":\"r1\"}");
        if (targets.size() == 3) {
            QCOMPARE(server.requests().at(2).header("Authorization"),
                     std::optional<QByteArray>("Bearer yeni"));
            QCOMPARE(server.requests().at(2).body, server.requests().at(0).body);
        }
        const std::optional<QString> stored =
            blockingWait(store.read(SessionController::refreshTokenKey));
        QCOMPARE(stored.has_value(), tokenKept);
    }

    // A backend that accepts the connection and never answers must not hold its caller.
    void aSilentServerEndsAsATransportFailure()
    {
        RecordingHttpServer silent;
        silent.setSilent();
        BackendClient client(silent.url(u""_s), &m_network);
        client.setTransferTimeout(300ms);
        MemorySecureStore store;
        SessionController session(&client, &store);

        QElapsedTimer clock;
        clock.start();
        const TaskOutcome<BackendResponse> outcome =
            awaitTask(client.post(u"telemetry/query"_s, {}));
        QVERIFY(!outcome.value);
        QVERIFY(!outcome.error.isEmpty());
        QVERIFY2(clock.elapsed() < 5000, "the request outlived its time-out");

        // Sign-in shows the network message; a restore at start-up ends signed out, token kept.
        QCOMPARE(blockingWait(session.login(u"admin"_s, u"kumru"_s, true)),
                 AuthResult::networkError);
        QCOMPARE(session.errorMessage(), SessionController::networkErrorMessage);
        QVERIFY(awaitFailure(store.write(SessionController::refreshTokenKey, u"r1"_s)).isEmpty());
        QVERIFY(awaitFailure(session.restoreSession()).isEmpty());
        QVERIFY(!session.isSignedIn());
        QCOMPARE(session.errorMessage(), QString());
        QCOMPARE(blockingWait(store.read(SessionController::refreshTokenKey)),
                 std::optional<QString>(u"r1"_s));
        QCOMPARE(silent.requests().size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestBackendClient)
#include "tst_backendclient.moc"
