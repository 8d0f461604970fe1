// The program's API over real HTTP: sign-in, renewal with rotation and replay detection,
// sign-out, rate limits, telemetry, malformed input, restarts and the initial administrator.
// Runs against SQLite, and against PostgreSQL when ZEMVISTA_TEST_DATABASE=postgresql.
#include "serverclient.h"
#include "serverfixture.h"

#include "blockingwait.h"
#include "crypto.h"
#include "database.h"
#include "databasetarget.h"
#include "zemvistaserver.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

const QString invalidCredentialsMessage = u"Kullanıcı adı veya şifre hatalı."_qs;

EventCounts eventCounts(ServerFixture &fixture)
{
    return blockingWait(
        fixture.server().core().database().run([](Store &store) { return store.countEvents(); }));
}

// Runs one statement on the server's database through a connection of the test's own.
bool execute(const ServerSettings &settings, const QString &sql)
{
    QString error;
    const auto target = DatabaseTarget::parse(settings.databaseUrl, settings.dataDir, &error);
    bool ok = false;
    {
        const bool sqlite = target->kind == DatabaseTarget::Kind::Sqlite;
        QSqlDatabase database =
            QSqlDatabase::addDatabase(sqlite ? u"QSQLITE"_qs : u"QPSQL"_qs, u"raw"_qs);
        if (sqlite) {
            database.setDatabaseName(target->sqlitePath);
        } else {
            database.setHostName(target->host);
            database.setDatabaseName(target->name);
            database.setUserName(target->user);
        }
        ok = database.open() && QSqlQuery(database).exec(sql);
    }
    QSqlDatabase::removeDatabase(u"raw"_qs);
    return ok;
}

QStringList capturedLog;

void captureLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "zemvista.server") == 0)
        capturedLog.append(message);
}

}  // namespace

class TestServerApi : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerFixture> m_fixture;
    std::unique_ptr<ServerClient> m_client;

    ServerFixture &fixture() { return *m_fixture; }
    ServerClient &client() { return *m_client; }

    bool startFixture(ServerSettings settings = ServerFixture::testSettings())
    {
        m_fixture = std::make_unique<ServerFixture>(ServerFixture::backendFromEnvironment(),
                                                    std::move(settings));
        if (!m_fixture->start()) {
            if (m_fixture->postgresqlMissing())
                return false;
            qFatal("server did not start: %s", qPrintable(m_fixture->errorString()));
        }
        m_client = std::make_unique<ServerClient>(m_fixture->origin());
        return true;
    }

    Tokens signIn(const QString &user = u"ayse"_qs, const QString &password = u"gizli-parola"_qs)
    {
        const ApiReply reply = client().login(user, password);
        if (reply.status != 200)
            qWarning() << "sign-in failed" << reply.status << reply.body;
        return ServerClient::tokensOf(reply);
    }

private Q_SLOTS:
    void init()
    {
        if (!startFixture())
            QSKIP(qPrintable(m_fixture->errorString()));
        QVERIFY(fixture().addUser(u"ayse"_qs, u"gizli-parola"_qs, u"user"_qs, u"Ayşe Yılmaz"_qs,
                                  u"ayse@example.org"_qs));
        QVERIFY(fixture().addUser(u"kapali"_qs, u"kapali-parola"_qs));
        QVERIFY(fixture().setActive(u"kapali"_qs, false));
    }

    void cleanup()
    {
        m_client.reset();
        m_fixture.reset();
    }

    void signInAnswers_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");

        QTest::addRow("right password") << u"ayse"_qs << u"gizli-parola"_qs << 200 << QString();
        QTest::addRow("name in other case") << u"AYSE"_qs << u"gizli-parola"_qs << 200 << QString();
        QTest::addRow("wrong password")
            << u"ayse"_qs << u"yanlis"_qs << 401 << u"invalid_credentials"_qs;
        QTest::addRow("password in other case")
            << u"ayse"_qs << u"GIZLI-PAROLA"_qs << 401 << u"invalid_credentials"_qs;
        QTest::addRow("unknown user")
            << u"yok"_qs << u"gizli-parola"_qs << 401 << u"invalid_credentials"_qs;
        QTest::addRow("empty fields") << QString() << QString() << 401 << u"invalid_credentials"_qs;
        QTest::addRow("disabled, right password")
            << u"kapali"_qs << u"kapali-parola"_qs << 403 << u"inactive"_qs;
        QTest::addRow("disabled, wrong password")
            << u"kapali"_qs << u"yanlis"_qs << 401 << u"invalid_credentials"_qs;
        QTest::addRow("SQL in the name")
            << u"ayse' OR '1'='1"_qs << u"x' OR '1'='1"_qs << 401 << u"invalid_credentials"_qs;
    }

    void signInAnswers()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, code);

        const ApiReply reply = client().login(username, password);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.header("Content-Type"), QByteArray("application/json"));
        if (status != 200) {
            QCOMPARE(reply.code(), code);
            QCOMPARE(reply.message(),
                     code == u"inactive"_qs
                         ? u"Hesabınız devre dışı bırakılmış. Yöneticinize başvurun."_qs
                         : invalidCredentialsMessage);
            QVERIFY(!reply.json.contains(u"accessToken"_qs));
            return;
        }
        const QJsonObject user = reply.json.value(u"user"_qs).toObject();
        QVERIFY(reply.json.value(u"accessToken"_qs).isString());
        QVERIFY(reply.json.value(u"refreshToken"_qs).isString());
        QCOMPARE(reply.json.value(u"accessToken"_qs).toString().size(), 43);
        QVERIFY(user.value(u"id"_qs).isString());
        QCOMPARE(user.value(u"username"_qs).toString(), u"ayse"_qs);
        QCOMPARE(user.value(u"displayName"_qs).toString(), u"Ayşe Yılmaz"_qs);
        QCOMPARE(user.value(u"email"_qs).toString(), u"ayse@example.org"_qs);
        QCOMPARE(user.value(u"role"_qs).toString(), u"user"_qs);
        QCOMPARE(user.value(u"active"_qs), QJsonValue(true));
        QCOMPARE(reply.header("Cache-Control"), QByteArray("no-store"));
    }

    void initialAdministratorSignsInWithTheInitialPassword()
    {
        const ApiReply reply = client().login(u"admin"_qs, u"kumru"_qs);
        QCOMPARE(reply.status, 200);
        const QJsonObject user = reply.json.value(u"user"_qs).toObject();
        QCOMPARE(user.value(u"role"_qs).toString(), u"admin"_qs);
        QVERIFY(fixture().server().adminHasInitialPassword());
    }

    void renewalRotatesTheRefreshToken()
    {
        const Tokens first = signIn();
        const ApiReply renewed = client().refresh(first.refresh);
        QCOMPARE(renewed.status, 200);
        const Tokens second = ServerClient::tokensOf(renewed);
        QVERIFY(second.refresh != first.refresh);
        QVERIFY(second.access != first.access);
        QCOMPARE(renewed.json.value(u"user"_qs).toObject().value(u"username"_qs).toString(),
                 u"ayse"_qs);
        QCOMPARE(client().sendQuery(second.access).status, 202);
        // The next renewal takes the new token.
        QCOMPARE(client().refresh(second.refresh).status, 200);
    }

    void replayedRefreshTokenEndsTheSession()
    {
        const Tokens first = signIn();
        const Tokens second = ServerClient::tokensOf(client().refresh(first.refresh));
        QVERIFY(!second.refresh.isEmpty());
        const Tokens other = signIn();  // another sign-in of the same user stays valid

        const ApiReply replay = client().refresh(first.refresh);
        QCOMPARE(replay.status, 401);
        QCOMPARE(replay.code(), u"invalid_token"_qs);
        // Every token descended from that sign-in is dead now, the access token at once.
        QCOMPARE(client().refresh(second.refresh).status, 401);
        QCOMPARE(client().sendQuery(second.access).status, 401);
        QCOMPARE(client().sendQuery(other.access).status, 202);
        QCOMPARE(client().refresh(other.refresh).status, 200);
    }

    void expiry()
    {
        const Tokens tokens = signIn();
        fixture().clock().advance(14min);
        QCOMPARE(client().sendQuery(tokens.access).status, 202);
        fixture().clock().advance(2min);
        const ApiReply expired = client().sendQuery(tokens.access);
        QCOMPARE(expired.status, 401);
        QVERIFY(expired.header("WWW-Authenticate").startsWith("Bearer"));

        // Refresh tokens slide: each renewal gives another 30 days.
        fixture().clock().advance(std::chrono::days(25));
        const Tokens renewed = ServerClient::tokensOf(client().refresh(tokens.refresh));
        QVERIFY(!renewed.refresh.isEmpty());
        fixture().clock().advance(std::chrono::days(25));
        const Tokens again = ServerClient::tokensOf(client().refresh(renewed.refresh));
        QVERIFY(!again.refresh.isEmpty());
        fixture().clock().advance(std::chrono::days(31));
        QCOMPARE(client().refresh(again.refresh).status, 401);
    }

    void signOut()
    {
        const Tokens tokens = signIn();
        const ApiReply reply = client().logout(tokens.refresh);
        QCOMPARE(reply.status, 200);
        QCOMPARE(client().sendQuery(tokens.access).status, 401);
        QCOMPARE(client().refresh(tokens.refresh).status, 401);
        // Idempotent: again, and with tokens that never existed.
        QCOMPARE(client().logout(tokens.refresh).status, 200);
        QCOMPARE(client().logout(u"bilinmeyen"_qs).status, 200);
        QCOMPARE(client().logout(QString(43, u'A')).status, 200);

        // The Authorization header alone is enough.
        const Tokens second = signIn();
        QCOMPARE(client().post(u"auth/logout"_qs, {}, second.access).status, 200);
        QCOMPARE(client().refresh(second.refresh).status, 401);
    }

    // The refused renewal says why the session ended: the program shows it on its login screen.
    void endingSessionsFromOutside_data()
    {
        QTest::addColumn<bool>("disable");
        QTest::addColumn<QString>("message");
        QTest::addRow("user disabled")
            << true << u"Hesabınız devre dışı bırakıldı. Yöneticinize başvurun."_qs;
        QTest::addRow("sessions revoked by an administrator")
            << false << u"Oturumunuz yönetici tarafından kapatıldı. Lütfen yeniden giriş yapın."_qs;
    }

    void endingSessionsFromOutside()
    {
        QFETCH(bool, disable);
        QFETCH(QString, message);
        const Tokens tokens = signIn();
        QCOMPARE(client().sendQuery(tokens.access).status, 202);
        QVERIFY(disable ? fixture().setActive(u"ayse"_qs, false)
                        : fixture().revokeSessions(u"ayse"_qs));
        QCOMPARE(client().sendQuery(tokens.access).status, 401);
        const ApiReply refused = client().refresh(tokens.refresh);
        QCOMPARE(refused.status, 401);
        QCOMPARE(refused.code(), u"invalid_token"_qs);
        QCOMPARE(refused.message(), message);
        if (disable) {
            QVERIFY(fixture().setActive(u"ayse"_qs, true));
            // Enabling again does not bring the old session back, nor calls it disabled.
            const ApiReply again = client().refresh(tokens.refresh);
            QCOMPARE(again.status, 401);
            QCOMPARE(again.message(),
                     u"Oturumunuz yönetici tarafından kapatıldı. Lütfen yeniden giriş yapın."_qs);
        }
        QCOMPARE(client().login(u"ayse"_qs, u"gizli-parola"_qs).status, 200);
    }

    void newPasswordEndsSessions()
    {
        const Tokens tokens = signIn();
        QVERIFY(fixture().setPassword(u"ayse"_qs, u"yeni-parola"_qs));
        QCOMPARE(client().sendQuery(tokens.access).status, 401);
        QCOMPARE(client().refresh(tokens.refresh).message(),
                 u"Şifreniz değiştirildiği için oturumunuz kapatıldı. Lütfen yeniden giriş "
                 "yapın."_qs);
        QCOMPARE(client().login(u"ayse"_qs, u"gizli-parola"_qs).status, 401);
        QCOMPARE(client().login(u"ayse"_qs, u"yeni-parola"_qs).status, 200);
    }

    void failuresPerNameAreLimited()
    {
        for (int i = 0; i < 5; ++i) QCOMPARE(client().login(u"ayse"_qs, u"yanlis"_qs).status, 401);
        fixture().clock().advance(1min);
        // Now even the right password is refused, without being checked.
        const ApiReply limited = client().login(u"ayse"_qs, u"gizli-parola"_qs);
        QCOMPARE(limited.status, 429);
        QCOMPARE(limited.code(), u"rate_limited"_qs);
        QCOMPARE(limited.header("Retry-After"), QByteArray("840"));
        QCOMPARE(limited.message(),
                 u"Çok fazla başarısız giriş denemesi yapıldı. Lütfen 14 "
                 "dakika sonra tekrar deneyin."_qs);
        // Other names from the same address are not held up by it.
        QCOMPARE(client().login(u"admin"_qs, u"kumru"_qs).status, 200);

        fixture().clock().advance(14min);
        QCOMPARE(client().login(u"ayse"_qs, u"gizli-parola"_qs).status, 200);
    }

    void successClearsTheNamesFailures()
    {
        for (int i = 0; i < 4; ++i) QCOMPARE(client().login(u"ayse"_qs, u"yanlis"_qs).status, 401);
        QCOMPARE(client().login(u"ayse"_qs, u"gizli-parola"_qs).status, 200);
        for (int i = 0; i < 4; ++i) QCOMPARE(client().login(u"ayse"_qs, u"yanlis"_qs).status, 401);
        QCOMPARE(client().login(u"ayse"_qs, u"gizli-parola"_qs).status, 200);
    }

    void failuresSentSideBySideMeetTheLimit()
    {
        // Hashes take longer than the check of the limit: every attempt must be counted
        // before its hash is checked, or all of them pass the check together.
        const QList<int> statuses =
            client().loginsAtOnce(u"ayse"_qs, {u"y1"_qs, u"y2"_qs, u"y3"_qs, u"y4"_qs, u"y5"_qs,
                                               u"y6"_qs, u"y7"_qs, u"y8"_qs, u"gizli-parola"_qs});
        QCOMPARE(statuses.count(401), 5);
        QCOMPARE(statuses.count(429), 4);
        // A right password takes back what it was counted as: the address keeps no trace of
        // these four, so it still has its 20 failures to spend.
        fixture().clock().advance(15min);
        const QList<int> again =
            client().loginsAtOnce(u"ayse"_qs, QStringList(4, u"gizli-parola"_qs));
        QCOMPARE(again, QList<int>(4, 200));
        for (int i = 0; i < 20; ++i)
            QCOMPARE(client().login(u"kisi%1"_qs.arg(i % 5), u"yanlis"_qs).status, 401);
        QCOMPARE(client().login(u"ayse"_qs, u"gizli-parola"_qs).status, 429);
    }

    void failuresPerAddressAreLimited()
    {
        // 20 failures spread over names that are each below their own limit.
        for (int i = 0; i < 20; ++i)
            QCOMPARE(client().login(u"kisi%1"_qs.arg(i % 5), u"yanlis"_qs).status, 401);
        const ApiReply limited = client().login(u"ayse"_qs, u"gizli-parola"_qs);
        QCOMPARE(limited.status, 429);
        QCOMPARE(limited.header("Retry-After"), QByteArray("900"));
        fixture().clock().advance(15min);
        QCOMPARE(client().login(u"ayse"_qs, u"gizli-parola"_qs).status, 200);
    }

    void telemetryIsStored()
    {
        const Tokens tokens = signIn();
        QCOMPARE(client().sendQuery(tokens.access).status, 202);
        const ApiReply download = client().sendDownload(tokens.access);
        QCOMPARE(download.status, 202);
        QCOMPARE(download.header("Content-Type"), QByteArray("application/json"));
        // Nulls where the program sends them, a failure, and keys of a newer program.
        QCOMPARE(client()
                     .sendQuery(tokens.access,
                                {{u"il"_qs, QJsonValue::Null},
                                 {u"success"_qs, false},
                                 {u"errorMessage"_qs, u"TkgmApiException: Parsel bulunamadı"_qs},
                                 {u"futureKey"_qs, QJsonArray{1, 2}}})
                     .status,
                 202);
        QCOMPARE(client()
                     .sendDownload(tokens.access, {{u"format"_qs, u"pdf"_qs},
                                                   {u"dxfFixed"_qs, false},
                                                   {u"nanFixed"_qs, QJsonValue::Null},
                                                   {u"coordsTransformed"_qs, QJsonValue::Null},
                                                   {u"fileSize"_qs, QJsonValue::Null}})
                     .status,
                 202);
        // SQL metacharacters are stored as text.
        QCOMPARE(client()
                     .sendQuery(tokens.access, {{u"ada"_qs, u"1'); DROP TABLE users; --"_qs}})
                     .status,
                 202);
        const EventCounts counts = eventCounts(fixture());
        QCOMPARE(counts.queries, 3);
        QCOMPARE(counts.downloads, 2);
        QCOMPARE(client().login(u"ayse"_qs, u"gizli-parola"_qs).status, 200);
    }

    void telemetryNeedsAValidToken_data()
    {
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<QString>("code");
        QTest::addRow("none") << QByteArray() << u"unauthorized"_qs;
        QTest::addRow("other scheme") << QByteArray("Basic YWRtaW46a3VtcnU=") << u"unauthorized"_qs;
        QTest::addRow("unknown token")
            << QByteArray("Bearer ") + QByteArray(43, 'x') << u"invalid_token"_qs;
        QTest::addRow("malformed token") << QByteArray("Bearer ' OR 1=1 --") << u"invalid_token"_qs;
    }

    void telemetryNeedsAValidToken()
    {
        QFETCH(QByteArray, authorization);
        QFETCH(QString, code);
        QList<std::pair<QByteArray, QByteArray>> headers = {{"Content-Type", "application/json"}};
        if (!authorization.isEmpty())
            headers.append({"Authorization", authorization});
        // Whatever the body: without a valid token the program is to renew and repeat. With
        // one, a malformed body is a 400.
        QJsonObject malformed = ServerClient::queryEvent();
        malformed.remove(u"mahalleId"_qs);
        const QList<std::pair<QByteArray, int>> bodies = {
            {QJsonDocument(ServerClient::queryEvent()).toJson(QJsonDocument::Compact), 202},
            {QJsonDocument(malformed).toJson(QJsonDocument::Compact), 400},
            {QByteArray("{\"ada\":"), 400},
        };
        for (const auto &[body, statusWithToken] : bodies) {
            const ApiReply reply = client().send("POST", u"/api/telemetry/query"_qs, body, headers);
            QCOMPARE(reply.status, 401);
            QCOMPARE(reply.code(), code);
            QVERIFY(reply.header("WWW-Authenticate").startsWith("Bearer"));
        }
        QCOMPARE(eventCounts(fixture()).queries, 0);
        const Tokens tokens = signIn();
        for (const auto &[body, statusWithToken] : bodies) {
            const QByteArray bearer = "Bearer " + tokens.access.toLatin1();
            const ApiReply reply =
                client().send("POST", u"/api/telemetry/query"_qs, body,
                              {{"Content-Type", "application/json"}, {"Authorization", bearer}});
            QCOMPARE(reply.status, statusWithToken);
        }
    }

    void malformedEventsAreRefused_data()
    {
        QTest::addColumn<bool>("download");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");  // undefined: the key is left out
        QTest::addColumn<QString>("message");

        const QString missing = u"Geçersiz olay: \"%1\" alanı eksik."_qs;
        const QString wrong = u"Geçersiz olay: \"%1\" alanı %2 olmalı."_qs;
        QTest::addRow("query without mahalleId")
            << false << u"mahalleId"_qs << QJsonValue(QJsonValue::Undefined)
            << missing.arg(u"mahalleId"_qs);
        QTest::addRow("query without deviceId")
            << false << u"deviceId"_qs << QJsonValue(QJsonValue::Undefined)
            << missing.arg(u"deviceId"_qs);
        QTest::addRow("mahalleId as text") << false << u"mahalleId"_qs << QJsonValue(u"123992"_qs)
                                           << wrong.arg(u"mahalleId"_qs, u"tamsayı"_qs);
        QTest::addRow("mahalleId with a fraction") << false << u"mahalleId"_qs << QJsonValue(1.5)
                                                   << wrong.arg(u"mahalleId"_qs, u"tamsayı"_qs);
        QTest::addRow("ada as number")
            << false << u"ada"_qs << QJsonValue(1895) << wrong.arg(u"ada"_qs, u"metin"_qs);
        QTest::addRow("il as number")
            << false << u"il"_qs << QJsonValue(6) << wrong.arg(u"il"_qs, u"metin ya da null"_qs);
        QTest::addRow("success as text") << false << u"success"_qs << QJsonValue(u"true"_qs)
                                         << wrong.arg(u"success"_qs, u"true ya da false"_qs);
        QTest::addRow("success null") << false << u"success"_qs << QJsonValue(QJsonValue::Null)
                                      << wrong.arg(u"success"_qs, u"true ya da false"_qs);
        QTest::addRow("negative duration")
            << false << u"durationMs"_qs << QJsonValue(-5)
            << wrong.arg(u"durationMs"_qs, u"negatif olmayan bir tamsayı"_qs);
        QTest::addRow("download without dxfFixed")
            << true << u"dxfFixed"_qs << QJsonValue(QJsonValue::Undefined)
            << missing.arg(u"dxfFixed"_qs);
        QTest::addRow("fileSize as text")
            << true << u"fileSize"_qs << QJsonValue(u"20480"_qs)
            << wrong.arg(u"fileSize"_qs, u"negatif olmayan bir tamsayı ya da null"_qs);
        QTest::addRow("nanFixed as object")
            << true << u"nanFixed"_qs << QJsonValue(QJsonObject{})
            << wrong.arg(u"nanFixed"_qs, u"negatif olmayan bir tamsayı ya da null"_qs);
        QTest::addRow("format null") << true << u"format"_qs << QJsonValue(QJsonValue::Null)
                                     << wrong.arg(u"format"_qs, u"metin"_qs);
    }

    void malformedEventsAreRefused()
    {
        QFETCH(bool, download);
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, message);
        const Tokens tokens = signIn();
        QJsonObject event = download ? ServerClient::downloadEvent() : ServerClient::queryEvent();
        if (value.isUndefined())
            event.remove(key);
        else
            event.insert(key, value);
        const ApiReply reply = client().post(
            download ? u"telemetry/download"_qs : u"telemetry/query"_qs, event, tokens.access);
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.code(), u"invalid_event"_qs);
        QCOMPARE(reply.message(), message);
        const EventCounts counts = eventCounts(fixture());
        QCOMPARE(counts.queries + counts.downloads, 0);
    }

    void malformedRequestsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");

        QTest::addRow("not JSON") << QByteArray("POST") << u"/api/auth/login"_qs
                                  << QByteArray("username=admin&password=kumru") << 400
                                  << u"invalid_json"_qs;
        QTest::addRow("empty body") << QByteArray("POST") << u"/api/auth/login"_qs << QByteArray()
                                    << 400 << u"invalid_json"_qs;
        QTest::addRow("array") << QByteArray("POST") << u"/api/auth/refresh"_qs
                               << QByteArray("[\"x\"]") << 400 << u"invalid_json"_qs;
        QTest::addRow("cut short")
            << QByteArray("POST") << u"/api/auth/login"_qs << QByteArray("{\"username\": \"admin\"")
            << 400 << u"invalid_json"_qs;
        QTest::addRow("password as number")
            << QByteArray("POST") << u"/api/auth/login"_qs
            << QByteArray(
                   R"({"username":"admin","password":1234,"deviceId":"d","deviceLabel":"l"})")
            << 400 << u"invalid_request"_qs;
        QTest::addRow("no deviceLabel")
            << QByteArray("POST") << u"/api/auth/login"_qs
            << QByteArray(R"({"username":"admin","password":"kumru","deviceId":"d"})") << 400
            << u"invalid_request"_qs;
        QTest::addRow("refresh token null")
            << QByteArray("POST") << u"/api/auth/refresh"_qs
            << QByteArray(R"({"refreshToken":null})") << 400 << u"invalid_request"_qs;
        QTest::addRow("unknown path") << QByteArray("POST") << u"/api/auth/register"_qs
                                      << QByteArray("{}") << 404 << u"not_found"_qs;
        QTest::addRow("outside the API")
            << QByteArray("GET") << u"/etc/passwd"_qs << QByteArray() << 404 << u"not_found"_qs;
        QTest::addRow("GET") << QByteArray("GET") << u"/api/auth/login"_qs << QByteArray() << 405
                             << u"method_not_allowed"_qs;
        QTest::addRow("PUT") << QByteArray("PUT") << u"/api/telemetry/query"_qs << QByteArray("{}")
                             << 405 << u"method_not_allowed"_qs;
        QTest::addRow("DELETE") << QByteArray("DELETE") << u"/api/auth/logout"_qs << QByteArray()
                                << 405 << u"method_not_allowed"_qs;
        QTest::addRow("just over the limit")
            << QByteArray("POST") << u"/api/telemetry/query"_qs << QByteArray(64 * 1024 + 1, ' ')
            << 413 << u"payload_too_large"_qs;
    }

    void malformedRequestsAreRefused()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        const ApiReply reply =
            client().send(method, path, body, {{"Content-Type", "application/json"}});
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.code(), code);
        QVERIFY(!reply.message().isEmpty());
        if (status == 405)
            QCOMPARE(reply.header("Allow"), QByteArray("POST"));
        // Nothing changed: the administrator still signs in.
        QCOMPARE(client().login(u"admin"_qs, u"kumru"_qs).status, 200);
    }

    void hugeBodyIsRefusedBeforeItIsRead()
    {
        // 5 MB announced and sent: the answer comes before the body is taken in.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, fixture().port());
        QVERIFY(socket.waitForConnected(5000));
        const QByteArray chunk(64 * 1024, 'a');
        socket.write(
            "POST /api/telemetry/query HTTP/1.1\r\nHost: x\r\n"
            "Content-Type: application/json\r\nContent-Length: 5000000\r\n\r\n");
        QByteArray answer;
        for (int i = 0; i < 80 && !answer.contains("\r\n\r\n"); ++i) {
            if (socket.state() == QAbstractSocket::ConnectedState)
                socket.write(chunk);
            QTest::qWait(20);
            answer += socket.readAll();
        }
        QTRY_VERIFY_WITH_TIMEOUT(answer.contains("}") || !(answer += socket.readAll()).isEmpty(),
                                 5000);
        QVERIFY2(answer.startsWith("HTTP/1.1 413 "), answer.left(200).constData());
        QVERIFY(answer.contains("Connection: close"));
    }

    void restartKeepsUsersSessionsAndEvents()
    {
        const Tokens tokens = signIn();
        for (int i = 0; i < 3; ++i) QCOMPARE(client().sendQuery(tokens.access).status, 202);
        QCOMPARE(client().sendDownload(tokens.access).status, 202);
        fixture().stop();
        QVERIFY2(fixture().start(), qPrintable(fixture().errorString()));
        m_client = std::make_unique<ServerClient>(fixture().origin());

        QCOMPARE(client().sendQuery(tokens.access).status, 202);
        QCOMPARE(client().refresh(tokens.refresh).status, 200);
        QCOMPARE(client().login(u"kapali"_qs, u"kapali-parola"_qs).status, 403);
        const EventCounts counts = eventCounts(fixture());
        QCOMPARE(counts.queries, 4);
        QCOMPARE(counts.downloads, 1);
    }

    void trustedProxyNamesTheClient_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addRow("behind a trusted proxy") << true;
        QTest::addRow("X-Forwarded-For from anyone else") << false;
    }

    void trustedProxyNamesTheClient()
    {
        QFETCH(bool, trusted);
        ServerSettings settings = ServerFixture::testSettings();
        if (trusted)
            settings.trustedProxies = {u"127.0.0.0/8"_qs};
        QVERIFY(startFixture(settings));
        const auto attempt = [&](const QByteArray &forwardedFor, const QString &user) {
            return client()
                .send("POST", u"/api/auth/login"_qs,
                      QJsonDocument(QJsonObject{{u"username"_qs, user},
                                                {u"password"_qs, u"yanlis"_qs},
                                                {u"deviceId"_qs, u"d"_qs},
                                                {u"deviceLabel"_qs, u"l"_qs}})
                          .toJson(),
                      {{"Content-Type", "application/json"},
                       {"X-Forwarded-For", "198.51.100.7, " + forwardedFor}})
                .status;
        };
        for (int i = 0; i < 20; ++i) QCOMPARE(attempt("203.0.113.5", u"kisi%1"_qs.arg(i % 5)), 401);
        QCOMPARE(attempt("203.0.113.5", u"baska"_qs), 429);
        // Behind the proxy another client is not held up; without trust, every request is
        // the proxy's own and shares its count.
        QCOMPARE(attempt("203.0.113.6", u"baska"_qs), trusted ? 401 : 429);
    }

    void instancesShareOneDatabase()
    {
        ServerFixture other(ServerFixture::backendFromEnvironment(), fixture().settings());
        QVERIFY2(other.start(), qPrintable(other.errorString()));
        ServerClient second(other.origin());

        const Tokens first = signIn();
        QCOMPARE(second.sendQuery(first.access).status, 202);
        const Tokens renewed = ServerClient::tokensOf(second.refresh(first.refresh));
        QVERIFY(!renewed.refresh.isEmpty());
        QCOMPARE(client().refresh(first.refresh).status, 401);  // the replay, on the other one
        QCOMPARE(second.sendQuery(renewed.access).status, 401);

        for (int i = 0; i < 5; ++i)
            QCOMPARE((i % 2 ? second : client()).login(u"ayse"_qs, u"yanlis"_qs).status, 401);
        QCOMPARE(second.login(u"ayse"_qs, u"gizli-parola"_qs).status, 429);

        const Tokens admin = ServerClient::tokensOf(second.login(u"admin"_qs, u"kumru"_qs));
        QCOMPARE(client().logout(admin.refresh).status, 200);
        QCOMPARE(second.sendQuery(admin.access).status, 401);
        const EventCounts counts = eventCounts(other);
        QCOMPARE(counts.queries, 1);
    }

    void logLinesCarryNoSecret()
    {
        capturedLog.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        const ApiReply signedIn = client().login(u"ayse"_qs, u"gizli-parola"_qs);
        const Tokens first = ServerClient::tokensOf(signedIn);
        const Tokens second = ServerClient::tokensOf(client().refresh(first.refresh));
        client().refresh(first.refresh);
        client().login(u"ayse"_qs, u"yanlis-parola"_qs);
        client().login(u"gizli-parola"_qs, u"ayse"_qs);  // the fields mixed up
        const Tokens third = signIn();
        client().sendQuery(third.access);
        client().logout(third.refresh);
        QVERIFY(fixture().setPassword(u"ayse"_qs, u"baska-gizli-parola"_qs));
        qInstallMessageHandler(previous);

        const QString log = capturedLog.join(u'\n');
        for (const char *event :
             {"event=login.ok user=ayse addr=127.0.0.1", "event=refresh.rotated user=ayse",
              "event=refresh.reuse_detected user=ayse", "event=login.refused reason=bad_password",
              "event=login.refused reason=unknown_user user=?", "event=logout user=ayse",
              "event=admin.password_set user=ayse"})
            QVERIFY2(log.contains(QLatin1String(event)), event);
        QStringList secrets = {u"gizli-parola"_qs, u"yanlis-parola"_qs, u"argon2"_qs};
        for (const Tokens &tokens : {first, second, third}) {
            for (const QString &token : {tokens.access, tokens.refresh})
                secrets << token << Crypto::digest(token);
        }
        for (const QString &secret : secrets)
            QVERIFY2(!log.contains(secret), qPrintable(secret.left(12)));
        for (const QString &line : capturedLog) QVERIFY2(!line.contains(u'\n'), qPrintable(line));
    }

    void newerSchemaIsRefused()
    {
        const ServerSettings settings = fixture().settings();
        fixture().stop();
        QVERIFY(execute(settings, u"UPDATE schema_version SET version = 99"_qs));
        QVERIFY(!fixture().start());
        QCOMPARE(fixture().errorString(),
                 u"the database has schema version 99, newer than this program's 1; use a "
                 "newer zemvista-server"_qs);
    }

    void initialPasswordKeepsTheServerOnLoopback()
    {
        ServerSettings settings = fixture().settings();
        settings.listen = u"0.0.0.0:0"_qs;
        fixture().stop();
        {
            ServerFixture everywhere(ServerFixture::backendFromEnvironment(), settings);
            QVERIFY(!everywhere.start());
            QVERIFY2(everywhere.errorString().contains(u"still has the initial password"_qs),
                     qPrintable(everywhere.errorString()));
        }
        QVERIFY(fixture().start());
        QVERIFY(fixture().setPassword(u"admin"_qs, u"yeni-yonetici-parolasi"_qs));
        fixture().stop();
        ServerFixture everywhere(ServerFixture::backendFromEnvironment(), settings);
        QVERIFY2(everywhere.start(), qPrintable(everywhere.errorString()));
        QVERIFY(!everywhere.server().adminHasInitialPassword());
    }
};

QTEST_GUILESS_MAIN(TestServerApi)
#include "tst_serverapi.moc"
