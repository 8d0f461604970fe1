// The program's API over real HTTP: sign-in, renewal with rotation and replay detection,
// sign-out, rate limits, telemetry, malformed input, restarts and the initial administrator.
// Runs against SQLite, and against PostgreSQL when ZEMVISTA_TEST_DATABASE=postgresql.
#include "serverclient.h"
#include "serverfixture.h"
#include "servertestmain.h"

#include "blockingwait.h"
#include "crypto.h"
#include "database.h"
#include "databasetarget.h"
#include "servicecore.h"
#include "zemvistaserver.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <limits>
#include <memory>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The refusal message expected with every invalid_credentials answer, whether the name is unknown
// or the password is wrong.
const QString invalidCredentialsMessage = u"Kullanıcı adı veya şifre hatalı."_qs;

// Counts stored query and download events by running countEvents through the server core's
// database object, blocking until the returned task completes.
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
        // The inner block destroys the QSqlDatabase handle before removeDatabase below. Qt warns
        // and keeps the connection if a handle is still alive at removal.
        const bool sqlite = target->kind == DatabaseTarget::Kind::Sqlite;
        QSqlDatabase database =
            QSqlDatabase::addDatabase(sqlite ? u"QSQLITE"_qs : u"QPSQL"_qs, u"raw"_qs);
        if (sqlite) {
            database.setDatabaseName(target->sqlitePath);
        } else {
            database.setHostName(target->host);
            database.setDatabaseName(target->name);
            // No password is set for PostgreSQL; the connection uses only the host, database name
            // and user from the parsed URL.
            database.setUserName(target->user);
        }
        // ok is false if the database does not open or the statement fails. A statement that
        // changes no rows still counts as done.
        ok = database.open() && QSqlQuery(database).exec(sql);
    }
    QSqlDatabase::removeDatabase(u"raw"_qs);
    return ok;
}

// The rows a query gives on the server's database, each value as text.
QList<QStringList> rows(const ServerSettings &settings, const QString &sql)
{
    QString error;
    const auto target = DatabaseTarget::parse(settings.databaseUrl, settings.dataDir, &error);
    QList<QStringList> result;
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
        QSqlQuery query(database);
        // A failed open or query gives an empty list, the same as a query that matched nothing.
        // NULL values come back as empty text.
        if (database.open() && query.exec(sql)) {
            while (query.next()) {
                QStringList row;
                for (int i = 0; i < query.record().count(); ++i)
                    row.append(query.value(i).toString());
                result.append(row);
            }
        }
    }
    QSqlDatabase::removeDatabase(u"raw"_qs);
    return result;
}

// A compact sign-in body with one-letter device fields, for requests sent by hand or through
// send().
QByteArray signInJson(const QString &username, const QString &password)
{
    return QJsonDocument(QJsonObject{{u"username"_qs, username},
                                     {u"password"_qs, password},
                                     {u"deviceId"_qs, u"d"_qs},
                                     {u"deviceLabel"_qs, u"l"_qs}})
        .toJson(QJsonDocument::Compact);
}

// One request written by hand on a connection of its own, so that a header may repeat; the
// whole answer. The server runs on this thread: the wait lets its event loop turn.
QByteArray exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // An empty answer means no connection within five seconds, and statusOf then gives 0.
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request);
    QByteArray answer;
    // Polls every 10 ms, up to 500 times, so about five seconds. The loop stops once the headers
    // have ended and the body named by Content-Length has arrived. With the blank line at index
    // 120 and Content-Length: 30, it needs 120 + 4 + 30 = 154 bytes. An answer without
    // Content-Length is read until the polls run out.
    for (int i = 0; i < 500; ++i) {
        QTest::qWait(10);
        answer += socket.readAll();
        const qsizetype end = answer.indexOf("\r\n\r\n");
        if (end < 0)
            continue;
        const auto length = QRegularExpression(u"Content-Length: (\\d+)"_qs)
                                .match(QString::fromLatin1(answer.left(end)));
        if (length.hasMatch() && answer.size() >= end + 4 + length.captured(1).toInt())
            break;
    }
    return answer;
}

// Reads the three digits after the nine characters of "HTTP/1.1 ". Any other start, an empty
// answer included, gives 0.
int statusOf(const QByteArray &answer)
{
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

// A sign-in through a proxy that adds the given X-Forwarded-For lines.
int loginThrough(quint16 port, const QList<QByteArray> &forwardedFor, const QString &username,
                 const QString &password)
{
    const QByteArray body = signInJson(username, password);
    QByteArray request =
        "POST /api/auth/login HTTP/1.1\r\nHost: zemvista.example.org\r\n"
        "Content-Type: application/json\r\nConnection: close\r\n";
    // Each entry becomes its own X-Forwarded-For line, in order. A QNetworkRequest keeps only one
    // value per raw header name, so send() cannot repeat the header.
    for (const QByteArray &line : forwardedFor) request += "X-Forwarded-For: " + line + "\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return statusOf(exchange(port, request));
}

// A disk that fills up under the server: a small tmpfs over `folder` in a mount namespace of
// this process's own as root, otherwise a limit on the size of the files this process writes
// (a write past it fails as one on a full disk does). makeRoom() frees space again.
class FullDisk
{
public:
    // Mounting needs four steps, each succeeding in turn: running as root, a mount namespace of
    // this process's own, making every mount private so nothing spreads beyond it, and a 2 MB
    // tmpfs over the folder. If any step fails, m_mounted stays false and fill() uses the file
    // size limit instead.
    explicit FullDisk(const QString &folder) : m_folder(folder)
    {
        m_mounted =
            ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=2m") == 0;
    }
    // Restores the limit and the signal handler first, then detaches the tmpfs. MNT_DETACH lets
    // the unmount go ahead even while files in it are still open.
    ~FullDisk()
    {
        makeRoom();
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    // Not copyable: two copies would each restore the saved limit and unmount the same folder.
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    // Leaves about `room` bytes for the files in the folder to grow into.
    void fill(qint64 room)
    {
        // On the tmpfs, writes 4096-byte blocks without buffering until one comes back short
        // because the 2 MB are used up. It then shrinks the filler by room bytes, so about that
        // much space is free again.
        if (m_mounted) {
            QFile filler(m_folder + u"/filler"_qs);
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) {
            }
            QVERIFY(filler.resize(qMax<qint64>(0, filler.size() - room)));
            return;
        }
        // Without the mount, the limit becomes the largest file now in the folder plus room: with
        // a 200 KB database and room of 96 KiB, a write that makes any file larger than 200 KB +
        // 96 KiB fails. SIGXFSZ is ignored first, because by default it ends the process when a
        // write passes the limit; while it is ignored, the write fails with an error instead.
        qint64 largest = 0;
        for (const QFileInfo &file : QDir(m_folder).entryInfoList(QDir::Files))
            largest = qMax(largest, file.size());
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered; the hard limit stays, so makeRoom() can raise the soft
        // limit back to its saved value.
        const rlimit limit{rlim_t(largest + room), m_saved.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        m_limited = true;
    }

    // Can run twice, since the destructor calls it again after a test did. m_limited makes the
    // second restore a no-op, and removing a filler that is already gone does nothing.
    void makeRoom()
    {
        if (m_mounted)
            QFile::remove(m_folder + u"/filler"_qs);
        if (m_limited) {
            ::setrlimit(RLIMIT_FSIZE, &m_saved);
            std::signal(SIGXFSZ, m_savedHandler);
            m_limited = false;
        }
    }

private:
    QString m_folder;
    bool m_mounted = false;
    bool m_limited = false;
    // The limit and handler in force before fill(), put back by makeRoom().
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};

// Messages gathered by captureLog while it is installed. Tests clear the list first and read it
// after putting the previous handler back.
QStringList capturedLog;

// Keeps only messages of the server's logging category and drops every other message, so nothing
// at all is printed while it is installed.
void captureLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "zemvista.server") == 0)
        capturedLog.append(message);
}

}  // namespace

// Each test gets a fresh server from init() and loses it in cleanup(). Tests that need other
// settings call startFixture or startBehindProxy, which replace m_fixture and m_client with new
// ones.
class TestServerApi : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerFixture> m_fixture;
    // Rebuilt whenever the server starts again, so requests always go to the current origin.
    std::unique_ptr<ServerClient> m_client;

    ServerFixture &fixture() { return *m_fixture; }
    ServerClient &client() { return *m_client; }

    // Returns false only when the PostgreSQL backend is chosen and not available, so callers can
    // skip; any other start failure ends the whole run with qFatal. The client is created only
    // after a successful start, from the origin that start gave.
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

    // A server behind a reverse proxy on 127.0.0.1, with "ayse" added.
    bool startBehindProxy(ServerSettings settings = ServerFixture::testSettings())
    {
        // Trusting the loopback address makes every request from this test come from the proxy, so
        // X-Forwarded-For decides the client's address.
        settings.trustedProxies = {u"127.0.0.1"_qs};
        if (!startFixture(settings))
            return false;
        return fixture().addUser(u"ayse"_qs, u"gizli-parola"_qs);
    }

    // Signs in as if through the proxy for the client at address client; it needs a server from
    // startBehindProxy.
    int loginFrom(const QByteArray &client, const QString &user, const QString &password)
    {
        return loginThrough(fixture().port(), {client}, user, password);
    }

    // Defaults to the active user added by init(). A failed sign-in only logs a warning and yields
    // empty tokens, which the test's next check then fails on.
    Tokens signIn(const QString &user = u"ayse"_qs, const QString &password = u"gizli-parola"_qs)
    {
        const ApiReply reply = client().login(user, password);
        if (reply.status != 200)
            qWarning() << "sign-in failed" << reply.status << reply.body;
        return ServerClient::tokensOf(reply);
    }

private Q_SLOTS:
    // Adds one active user with a display name and email, and one disabled user, beside the
    // administrator the server creates with the initial password.
    void init()
    {
        if (!startFixture())
            QSKIP(qPrintable(m_fixture->errorString()));
        QVERIFY(fixture().addUser(u"ayse"_qs, u"gizli-parola"_qs, u"user"_qs, u"Ayşe Yılmaz"_qs,
                                  u"ayse@example.org"_qs));
        QVERIFY(fixture().addUser(u"kapali"_qs, u"kapali-parola"_qs));
        QVERIFY(fixture().setActive(u"kapali"_qs, false));
    }

    // The client is released before the server it talks to is stopped.
    void cleanup()
    {
        m_client.reset();
        m_fixture.reset();
    }

    // Each row holds the name and password typed, the status, and the error code, empty for a
    // success. Names match in any case and passwords only exactly. A disabled user with the right
    // password gets 403 inactive, but with a wrong one it gets the same 401 as anyone, so only the
    // right password learns that the account is disabled.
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
        // Quotes in the name and password are plain text to the server, so the attempt is just
        // another failed sign-in.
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
        // Refusals carry a code and a fixed message, but never a token; the inactive message is
        // the only one that differs from the invalid-credentials text.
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
        // no-store tells any cache not to keep this answer, which carries the tokens.
        QCOMPARE(reply.header("Cache-Control"), QByteArray("no-store"));
    }

    // The administrator created at start signs in with the initial password. The answer demands a
    // password change, and the server still reports the password as unchanged.
    void initialAdministratorSignsInWithTheInitialPassword()
    {
        const ApiReply reply = client().login(u"admin"_qs, u"kumru"_qs);
        QCOMPARE(reply.status, 200);
        const QJsonObject user = reply.json.value(u"user"_qs).toObject();
        QCOMPARE(user.value(u"role"_qs).toString(), u"admin"_qs);
        QCOMPARE(reply.json.value(u"mustChangePassword"_qs), QJsonValue(true));
        QVERIFY(fixture().server().adminHasInitialPassword());
    }

    // Renewal gives both a new access token and a new refresh token. The new access token works at
    // once, and the new refresh token is the one the next renewal accepts.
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

        // Sending the first refresh token again after it was rotated counts as a replay and gets
        // 401 invalid_token.
        const ApiReply replay = client().refresh(first.refresh);
        QCOMPARE(replay.status, 401);
        QCOMPARE(replay.code(), u"invalid_token"_qs);
        // Every token descended from that sign-in is dead now, the access token at once.
        QCOMPARE(client().refresh(second.refresh).status, 401);
        QCOMPARE(client().sendQuery(second.access).status, 401);
        // Only the chain of the replayed sign-in ends; the other sign-in's tokens still work for
        // telemetry and renewal.
        QCOMPARE(client().sendQuery(other.access).status, 202);
        QCOMPARE(client().refresh(other.refresh).status, 200);
    }

    // The access token works after 14 minutes but not after 16. Refresh tokens run 30 days from
    // the last renewal: renewals after 25 and 50 days succeed, but 31 days after the last one the
    // token is refused.
    void expiry()
    {
        const Tokens tokens = signIn();
        fixture().clock().advance(14min);
        QCOMPARE(client().sendQuery(tokens.access).status, 202);
        fixture().clock().advance(2min);
        const ApiReply expired = client().sendQuery(tokens.access);
        QCOMPARE(expired.status, 401);
        // A 401 for an expired access token carries a WWW-Authenticate header starting with
        // Bearer.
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
        // A token of plausible length that was never issued also signs out with 200, so the answer
        // says nothing about whether a token existed.
        QCOMPARE(client().logout(QString(43, u'A')).status, 200);

        // The Authorization header alone is enough.
        const Tokens second = signIn();
        // An empty body and only the bearer header: the access token alone finds the session, and
        // that session's refresh token then fails.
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
        // Either disables the user or revokes all its sessions from outside the API. Both end the
        // access token at once, not only when it expires.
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
        // Ending sessions does not block new sign-ins: in both rows the password still works
        // afterwards.
        QCOMPARE(client().login(u"ayse"_qs, u"gizli-parola"_qs).status, 200);
    }

    // An administrator setting a new password ends the user's sessions. The refused renewal names
    // the password change as the reason, and only the new password signs in.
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

    // Posts to auth/password with the given bearer token; an empty token sends none.
    ApiReply changePassword(const QString &token, const QString &current, const QString &fresh)
    {
        return client().post(u"auth/password"_qs,
                             {{u"currentPassword"_qs, current}, {u"newPassword"_qs, fresh}}, token);
    }

    // Sign-in and renewal answers carry the same passwordRules object, with lengths 1 to 1024 and
    // a text for the user; mustChangePassword is false for an ordinary user.
    void signInAnswerCarriesThePasswordRules()
    {
        const ApiReply reply = client().login(u"ayse"_qs, u"gizli-parola"_qs);
        QCOMPARE(reply.json.value(u"mustChangePassword"_qs), QJsonValue(false));
        const QJsonObject rules = reply.json.value(u"passwordRules"_qs).toObject();
        QCOMPARE(rules.value(u"minLength"_qs).toInt(), 1);
        QCOMPARE(rules.value(u"maxLength"_qs).toInt(), 1024);
        QCOMPARE(rules.value(u"text"_qs).toString(),
                 u"En az 1 karakter; ilk kurulum şifresi ve mevcut şifre kullanılamaz."_qs);
        const ApiReply renewed = client().refresh(ServerClient::tokensOf(reply).refresh);
        QCOMPARE(renewed.json.value(u"passwordRules"_qs).toObject(), rules);
    }

    // Each row holds the request body, status, code and message. A wrong current password is 403
    // wrong_password, a rule broken by the new password is 400 invalid_password, and a missing
    // field is 400 invalid_request. 1025 characters is one over the 1024 limit.
    void ownPasswordChangeRefusals_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        const auto body = [](const QString &current, const QString &fresh) {
            return QJsonObject{{u"currentPassword"_qs, current}, {u"newPassword"_qs, fresh}};
        };
        QTest::addRow("wrong current password")
            << body(u"yanlis"_qs, u"yeni-parola"_qs) << 403 << u"wrong_password"_qs
            << u"Mevcut şifre hatalı."_qs;
        QTest::addRow("new password is the current one")
            << body(u"gizli-parola"_qs, u"gizli-parola"_qs) << 400 << u"invalid_password"_qs
            << u"Yeni şifre mevcut şifreden farklı olmalı."_qs;
        QTest::addRow("new password is the initial one")
            << body(u"gizli-parola"_qs, u"kumru"_qs) << 400 << u"invalid_password"_qs
            << u"Yeni şifre ilk kurulum şifresinden farklı olmalı."_qs;
        QTest::addRow("new password empty")
            << body(u"gizli-parola"_qs, QString()) << 400 << u"invalid_password"_qs
            << u"Yeni şifre en az 1 karakter olmalı."_qs;
        QTest::addRow("new password too long")
            << body(u"gizli-parola"_qs, QString(1025, u'x')) << 400 << u"invalid_password"_qs
            << u"Yeni şifre en çok 1024 karakter olabilir."_qs;
        QTest::addRow("new password missing")
            << QJsonObject{{u"currentPassword"_qs, u"gizli-parola"_qs}} << 400
            << u"invalid_request"_qs << u"\"newPassword\" alanı metin olmalı."_qs;
    }

    void ownPasswordChangeRefusals()
    {
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const Tokens tokens = signIn();
        const ApiReply reply = client().post(u"auth/password"_qs, body, tokens.access);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.code(), code);
        QCOMPARE(reply.message(), message);
        // Nothing changed: the password and the session are as they were.
        QCOMPARE(client().sendQuery(tokens.access).status, 202);
        QCOMPARE(client().login(u"ayse"_qs, u"gizli-parola"_qs).status, 200);
    }

    // Only a live access token can change the password. No token, a refresh token in its place,
    // and an access token of a signed-out session all get 401, and the old password still works
    // afterwards.
    void ownPasswordChangeNeedsTheSession()
    {
        const Tokens tokens = signIn();
        QCOMPARE(changePassword(QString(), u"gizli-parola"_qs, u"yeni"_qs).status, 401);
        QCOMPARE(changePassword(tokens.refresh, u"gizli-parola"_qs, u"yeni"_qs).status, 401);
        // Signs out with both tokens, so the session has ended before the third attempt.
        client().logout(tokens.refresh, tokens.access);
        QCOMPARE(changePassword(tokens.access, u"gizli-parola"_qs, u"yeni"_qs).status, 401);
        QCOMPARE(client().login(u"ayse"_qs, u"gizli-parola"_qs).status, 200);
    }

    // The change keeps the session that made it, whose access and refresh tokens still work, while
    // the same user's other sign-in is ended.
    void ownPasswordChangeKeepsThisSessionAndEndsTheOthers()
    {
        const Tokens mine = signIn();
        const Tokens other = signIn();
        const ApiReply changed = changePassword(mine.access, u"gizli-parola"_qs, u"yeni-parola"_qs);
        QCOMPARE(changed.status, 200);
        QCOMPARE(changed.json.value(u"mustChangePassword"_qs), QJsonValue(false));
        QCOMPARE(client().sendQuery(mine.access).status, 202);
        QCOMPARE(client().refresh(mine.refresh).status, 200);
        QCOMPARE(client().sendQuery(other.access).status, 401);
        QCOMPARE(client().refresh(other.refresh).status, 401);
        QCOMPARE(client().login(u"ayse"_qs, u"gizli-parola"_qs).status, 401);
        QCOMPARE(client().login(u"ayse"_qs, u"yeni-parola"_qs).status, 200);
    }

    void ownPasswordChangeIsLimitedLikeSignIn()
    {
        // Guesses of the current password through a stolen session count as failed sign-ins:
        // the change is no way round the limits.
        const Tokens tokens = signIn();
        // Five wrong current passwords are 403 each, like five failed sign-ins. The sixth change,
        // even with the right password, is 429 with Retry-After, and sign-in by name is refused
        // too, since both share one count.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(
                changePassword(tokens.access, u"tahmin"_qs + QString::number(i), u"yeni-parola"_qs)
                    .status,
                403);
        const ApiReply limited =
            changePassword(tokens.access, u"gizli-parola"_qs, u"yeni-parola"_qs);
        QCOMPARE(limited.status, 429);
        QCOMPARE(limited.code(), u"rate_limited"_qs);
        QVERIFY(!limited.header("Retry-After").isEmpty());
        QCOMPARE(client().login(u"ayse"_qs, u"gizli-parola"_qs).status, 429);
        // Unlocking the name clears the count, so the change with the right current password goes
        // through.
        QVERIFY(fixture().unlock(u"ayse"_qs));
        QCOMPARE(changePassword(tokens.access, u"gizli-parola"_qs, u"yeni-parola"_qs).status, 200);
    }

    void resetPasswordMustBeChangedFirst()
    {
        QVERIFY(startBehindProxy());
        // The administrator's reset gives a temporary password that must be changed before
        // anything else.
        QVERIFY(fixture().resetPassword(u"ayse"_qs, u"gecici-parola"_qs));
        // Unlike the initial password, a temporary one works from anywhere.
        QCOMPARE(loginFrom("203.0.113.5", u"ayse"_qs, u"gecici-parola"_qs), 200);
        const ApiReply reply = client().login(u"ayse"_qs, u"gecici-parola"_qs);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json.value(u"mustChangePassword"_qs), QJsonValue(true));
        const Tokens tokens = ServerClient::tokensOf(reply);
        // Until it is changed the session does nothing else, and keeps saying so.
        const ApiReply refused = client().sendQuery(tokens.access);
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.code(), u"password_change_required"_qs);
        // Renewal keeps reporting mustChangePassword, and its tokens are the ones used for the
        // change.
        const ApiReply renewed = client().refresh(tokens.refresh);
        QCOMPARE(renewed.json.value(u"mustChangePassword"_qs), QJsonValue(true));
        const Tokens current = ServerClient::tokensOf(renewed);
        // After the change, the same access token may send telemetry, and the next sign-in no
        // longer asks for a change.
        QCOMPARE(changePassword(current.access, u"gecici-parola"_qs, u"kendi-parolam"_qs).status,
                 200);
        QCOMPARE(client().sendQuery(current.access).status, 202);
        const ApiReply again = client().login(u"ayse"_qs, u"kendi-parolam"_qs);
        QCOMPARE(again.json.value(u"mustChangePassword"_qs), QJsonValue(false));
    }

    void failuresPerNameAreLimited()
    {
        // Five wrong passwords for one name from one address reach the name's limit.
        for (int i = 0; i < 5; ++i) QCOMPARE(client().login(u"ayse"_qs, u"yanlis"_qs).status, 401);
        fixture().clock().advance(1min);
        // Now even the right password is refused, without being checked.
        const ApiReply limited = client().login(u"ayse"_qs, u"gizli-parola"_qs);
        QCOMPARE(limited.status, 429);
        QCOMPARE(limited.code(), u"rate_limited"_qs);
        // The lock lasts 15 minutes from the failures. One minute has passed, so Retry-After is 14
        // × 60 = 840 seconds, and the message says 14 minutes.
        QCOMPARE(limited.header("Retry-After"), QByteArray("840"));
        QCOMPARE(limited.message(),
                 u"Çok fazla başarısız giriş denemesi yapıldı. Lütfen 14 "
                 "dakika sonra tekrar deneyin."_qs);
        // Other names from the same address are not held up by it.
        QCOMPARE(client().login(u"admin"_qs, u"kumru"_qs).status, 200);

        // 14 more minutes completes the 15, and the right password is accepted again.
        fixture().clock().advance(14min);
        QCOMPARE(client().login(u"ayse"_qs, u"gizli-parola"_qs).status, 200);
    }

    // Four failures stay below the limit of five, and the success in between clears them. The next
    // four start from zero, so the last right password is not locked out.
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
        // Nine attempts at once give five 401s and four 429s, and no 200: the right password is
        // among the refused, as it would be if the attempts had come one by one.
        QCOMPARE(statuses.count(401), 5);
        QCOMPARE(statuses.count(429), 4);
        // A right password takes back what it was counted as: the address keeps no trace of
        // these four, so it still has its 20 failures to spend.
        fixture().clock().advance(15min);
        // After the lock has expired, four right passwords at once all pass.
        const QList<int> again =
            client().loginsAtOnce(u"ayse"_qs, QStringList(4, u"gizli-parola"_qs));
        QCOMPARE(again, QList<int>(4, 200));
        // Four failures for each of five names stay below each name's limit of five, but together
        // they make the address's 20.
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
        // 900 seconds is the full 15 minutes, since no time has passed since the twentieth
        // failure.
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
        // The three queries and two downloads above were all stored, including those with nulls, a
        // failure, unknown keys and SQL text.
        const EventCounts counts = eventCounts(fixture());
        QCOMPARE(counts.queries, 3);
        QCOMPARE(counts.downloads, 2);
        // Sign-in still works after the text with SQL in it was stored.
        QCOMPARE(client().login(u"ayse"_qs, u"gizli-parola"_qs).status, 200);
    }

    // No header and another scheme are unauthorized. A bearer token that is unknown, or not even
    // shaped like a token, is invalid_token.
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
        // All three bodies, valid, missing a key and cut-off JSON, get the same 401, and no event
        // is stored: the token decides the answer before the body does.
        for (const auto &[body, statusWithToken] : bodies) {
            const ApiReply reply = client().send("POST", u"/api/telemetry/query"_qs, body, headers);
            QCOMPARE(reply.status, 401);
            QCOMPARE(reply.code(), code);
            QVERIFY(reply.header("WWW-Authenticate").startsWith("Bearer"));
        }
        QCOMPARE(eventCounts(fixture()).queries, 0);
        const Tokens tokens = signIn();
        // With a valid token, the same bodies give 202, 400 and 400.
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

        // Expected messages are built from these templates, so each row states the key and the
        // required type or range.
        const QString missing = u"Geçersiz olay: \"%1\" alanı eksik."_qs;
        const QString wrong = u"Geçersiz olay: \"%1\" alanı %2 olmalı."_qs;
        const QString tooLong = u"Geçersiz olay: \"%1\" alanı en çok %2 karakter olabilir."_qs;
        const QString control = u"Geçersiz olay: \"%1\" alanı denetim karakteri içeremez."_qs;
        // The largest count allowed is 2^31 − 1. coordsTransformed at 2147483648 is one past it,
        // and nanFixed at 2^62 and fileSize at 2^40 are far past it.
        const QString count = u"0 ile 2147483647 arasında bir tamsayı"_qs;
        const QString countOrNull = u"0 ile 2147483647 arasında bir tamsayı ya da null"_qs;
        // 604800000 ms is one week, 7 × 86400 × 1000; the row with 604800001 is one past it.
        const QString duration = u"0 ile 604800000 arasında bir tamsayı"_qs;
        QTest::addRow("query without mahalleId")
            << false << u"mahalleId"_qs << QJsonValue(QJsonValue::Undefined)
            << missing.arg(u"mahalleId"_qs);
        QTest::addRow("query without deviceId")
            << false << u"deviceId"_qs << QJsonValue(QJsonValue::Undefined)
            << missing.arg(u"deviceId"_qs);
        QTest::addRow("mahalleId as text") << false << u"mahalleId"_qs << QJsonValue(u"123992"_qs)
                                           << wrong.arg(u"mahalleId"_qs, count);
        QTest::addRow("mahalleId with a fraction")
            << false << u"mahalleId"_qs << QJsonValue(1.5) << wrong.arg(u"mahalleId"_qs, count);
        QTest::addRow("ada as number")
            << false << u"ada"_qs << QJsonValue(1895) << wrong.arg(u"ada"_qs, u"metin"_qs);
        QTest::addRow("il as number")
            << false << u"il"_qs << QJsonValue(6) << wrong.arg(u"il"_qs, u"metin ya da null"_qs);
        QTest::addRow("success as text") << false << u"success"_qs << QJsonValue(u"true"_qs)
                                         << wrong.arg(u"success"_qs, u"true ya da false"_qs);
        // success may not be null, only true or false, unlike il, which may be null but not a
        // number.
        QTest::addRow("success null") << false << u"success"_qs << QJsonValue(QJsonValue::Null)
                                      << wrong.arg(u"success"_qs, u"true ya da false"_qs);
        QTest::addRow("negative duration")
            << false << u"durationMs"_qs << QJsonValue(-5) << wrong.arg(u"durationMs"_qs, duration);
        QTest::addRow("download without dxfFixed")
            << true << u"dxfFixed"_qs << QJsonValue(QJsonValue::Undefined)
            << missing.arg(u"dxfFixed"_qs);
        QTest::addRow("fileSize as text") << true << u"fileSize"_qs << QJsonValue(u"20480"_qs)
                                          << wrong.arg(u"fileSize"_qs, countOrNull);
        QTest::addRow("nanFixed as object") << true << u"nanFixed"_qs << QJsonValue(QJsonObject{})
                                            << wrong.arg(u"nanFixed"_qs, countOrNull);
        QTest::addRow("format null") << true << u"format"_qs << QJsonValue(QJsonValue::Null)
                                     << wrong.arg(u"format"_qs, u"metin"_qs);
        // Bounds that keep the usage page's sums and texts sound.
        QTest::addRow("huge nanFixed") << true << u"nanFixed"_qs << QJsonValue(qint64(1) << 62)
                                       << wrong.arg(u"nanFixed"_qs, countOrNull);
        QTest::addRow("coordsTransformed just over")
            << true << u"coordsTransformed"_qs << QJsonValue(qint64(2147483648))
            << wrong.arg(u"coordsTransformed"_qs, countOrNull);
        QTest::addRow("fileSize over 2 GiB")
            << true << u"fileSize"_qs << QJsonValue(qint64(1) << 40)
            << wrong.arg(u"fileSize"_qs, countOrNull);
        QTest::addRow("negative mahalleId")
            << false << u"mahalleId"_qs << QJsonValue(-1) << wrong.arg(u"mahalleId"_qs, count);
        QTest::addRow("duration over a week") << false << u"durationMs"_qs << QJsonValue(604800001)
                                              << wrong.arg(u"durationMs"_qs, duration);
        // 33 digits is one over the 32 allowed for ada. 252 letters plus .dxf is 256 characters,
        // one over the 255 allowed for fileName.
        QTest::addRow("ada too long") << false << u"ada"_qs << QJsonValue(QString(33, u'1'))
                                      << tooLong.arg(u"ada"_qs).arg(32);
        QTest::addRow("fileName too long")
            << true << u"fileName"_qs << QJsonValue(QString(252, u'a') + u".dxf"_qs)
            << tooLong.arg(u"fileName"_qs).arg(255);
        // Control characters: PostgreSQL cannot store NUL, SQLite can; both refuse them.
        QTest::addRow("NUL in ada")
            << false << u"ada"_qs << QJsonValue((u"18"_qs + QChar(0x0000) + u"95"_qs))
            << control.arg(u"ada"_qs);
        QTest::addRow("NUL in deviceId")
            << true << u"deviceId"_qs << QJsonValue((QString() + QChar(0x0000)))
            << control.arg(u"deviceId"_qs);
        // ESC begins a terminal control sequence and is refused like NUL, as is the C1 control
        // U+0085 in the last row.
        QTest::addRow("escape sequence in il")
            << false << u"il"_qs << QJsonValue((QString() + QChar(0x001b) + u"[2JAnkara"_qs))
            << control.arg(u"il"_qs);
        QTest::addRow("NUL in errorMessage")
            << true << u"errorMessage"_qs << QJsonValue((u"Hata"_qs + QChar(0x0000)))
            << control.arg(u"errorMessage"_qs);
        QTest::addRow("C1 control in fileName")
            << true << u"fileName"_qs << QJsonValue((u"a"_qs + QChar(0x0085) + u".dxf"_qs))
            << control.arg(u"fileName"_qs);
    }

    void malformedEventsAreRefused()
    {
        QFETCH(bool, download);
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, message);
        const Tokens tokens = signIn();
        // An undefined value removes the key from the template event; any other value replaces or
        // adds it.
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
        // A refused event stores nothing, neither as a query nor as a download.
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
        // Paths outside /api get the same not_found as unknown API paths.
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
        // One byte more than 64 KiB: 65536 + 1 = 65537 bytes is too large.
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
        // A 405 answer names POST as the only method allowed.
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
        // The headers announce 5000000 bytes. The loop then writes 64 KiB chunks while the socket
        // stays connected, 20 ms apart for up to 80 rounds, and stops once the answer's headers
        // have arrived.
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
        // Passes at once when any answer has been read, because the second operand appends pending
        // bytes and is true for a non-empty answer; otherwise it keeps reading for up to five
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(answer.contains("}") || !(answer += socket.readAll()).isEmpty(),
                                 5000);
        QVERIFY2(answer.startsWith("HTTP/1.1 413 "), answer.left(200).constData());
        // The server closes the connection after the 413 instead of reading the rest of the body.
        QVERIFY(answer.contains("Connection: close"));
    }

    void restartKeepsUsersSessionsAndEvents()
    {
        const Tokens tokens = signIn();
        for (int i = 0; i < 3; ++i) QCOMPARE(client().sendQuery(tokens.access).status, 202);
        QCOMPARE(client().sendDownload(tokens.access).status, 202);
        // The client is rebuilt against the fixture's origin after the restart.
        fixture().stop();
        QVERIFY2(fixture().start(), qPrintable(fixture().errorString()));
        m_client = std::make_unique<ServerClient>(fixture().origin());

        QCOMPARE(client().sendQuery(tokens.access).status, 202);
        QCOMPARE(client().refresh(tokens.refresh).status, 200);
        // The disabled user is still disabled after the restart.
        QCOMPARE(client().login(u"kapali"_qs, u"kapali-parola"_qs).status, 403);
        const EventCounts counts = eventCounts(fixture());
        // Three queries before the restart and one after make 4, and the one download is still
        // there.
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
        // Each attempt sends a wrong password, with an X-Forwarded-For listing a fixed address
        // first and forwardedFor last. The client is read from the right, so the last entry is the
        // one counted.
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
        // Twenty failures, four for each of five names, fill the address's limit of 20 without
        // locking any name, so the next name is refused because of the address alone.
        for (int i = 0; i < 20; ++i) QCOMPARE(attempt("203.0.113.5", u"kisi%1"_qs.arg(i % 5)), 401);
        QCOMPARE(attempt("203.0.113.5", u"baska"_qs), 429);
        // Behind the proxy another client is not held up; without trust, every request is
        // the proxy's own and shares its count.
        QCOMPARE(attempt("203.0.113.6", u"baska"_qs), trusted ? 401 : 429);
    }

    void instancesShareOneDatabase()
    {
        // A second server with the same settings, so both use one database.
        ServerFixture other(ServerFixture::backendFromEnvironment(), fixture().settings());
        QVERIFY2(other.start(), qPrintable(other.errorString()));
        ServerClient second(other.origin());

        const Tokens first = signIn();
        QCOMPARE(second.sendQuery(first.access).status, 202);
        const Tokens renewed = ServerClient::tokensOf(second.refresh(first.refresh));
        QVERIFY(!renewed.refresh.isEmpty());
        QCOMPARE(client().refresh(first.refresh).status, 401);  // the replay, on the other one
        // The replay the first server detected ended the whole chain, including the access token
        // the second server had just issued.
        QCOMPARE(second.sendQuery(renewed.access).status, 401);

        // Failed sign-ins alternate between the servers, three on the first and two on the second.
        // Their five add up in the shared count and lock the name on the second server too.
        for (int i = 0; i < 5; ++i)
            QCOMPARE((i % 2 ? second : client()).login(u"ayse"_qs, u"yanlis"_qs).status, 401);
        QCOMPARE(second.login(u"ayse"_qs, u"gizli-parola"_qs).status, 429);

        const Tokens admin = ServerClient::tokensOf(second.login(u"admin"_qs, u"kumru"_qs));
        // Signing out on the first server ends a session that the second one created.
        QCOMPARE(client().logout(admin.refresh).status, 200);
        QCOMPARE(second.sendQuery(admin.access).status, 401);
        // Counted through the second server: the only stored query is the one it accepted before
        // the replay.
        const EventCounts counts = eventCounts(other);
        QCOMPARE(counts.queries, 1);
    }

    void logLinesCarryNoSecret()
    {
        capturedLog.clear();
        // Captures the server's log messages from here until the previous handler is put back
        // below.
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
        // Each event must appear in its key=value form. An unknown name is logged as user=?, not
        // as the typed text, which in the mixed-up sign-in was a password.
        for (const char *event :
             {"event=login.ok user=ayse addr=127.0.0.1", "event=refresh.rotated user=ayse",
              "event=refresh.reuse_detected user=ayse", "event=login.refused reason=bad_password",
              "event=login.refused reason=unknown_user user=?", "event=logout user=ayse",
              "event=admin.password_set user=ayse"})
            QVERIFY2(log.contains(QLatin1String(event)), event);
        // The passwords typed, every token issued and each token's digest must appear nowhere in
        // the log. A failure prints only the first 12 characters of the text found.
        QStringList secrets = {u"gizli-parola"_qs, u"yanlis-parola"_qs, u"argon2"_qs};
        for (const Tokens &tokens : {first, second, third}) {
            for (const QString &token : {tokens.access, tokens.refresh})
                secrets << token << Crypto::digest(token);
        }
        for (const QString &secret : secrets)
            QVERIFY2(!log.contains(secret), qPrintable(secret.left(12)));
        // Each captured message is one line, so one message cannot look like several.
        for (const QString &line : capturedLog) QVERIFY2(!line.contains(u'\n'), qPrintable(line));
    }

    // The server refuses to open a database whose schema version, here 99, is newer than its own,
    // and names both versions in the error.
    void newerSchemaIsRefused()
    {
        const ServerSettings settings = fixture().settings();
        fixture().stop();
        QVERIFY(execute(settings, u"UPDATE schema_version SET version = 99"_qs));
        QVERIFY(!fixture().start());
        QCOMPARE(fixture().errorString(),
                 u"the database has schema version 99, newer than this program's %1; use a "
                 "newer zemvista-server"_qs.arg(Store::latestSchemaVersion));
    }

    void eventTextsAreCleaned()
    {
        const Tokens tokens = signIn();
        // U+2066 opens a directional isolate and U+202E reverses the text direction; both are
        // dropped from the stored text.
        const QString isolate = QChar(0x2066), reversal = QChar(0x202E);
        QCOMPARE(client()
                     .sendQuery(tokens.access, {{u"il"_qs, u"Ank"_qs + reversal + u"ara"_qs},
                                                {u"success"_qs, false},
                                                {u"errorMessage"_qs, u"Satır 1\r\nSatır\t2 "_qs +
                                                                         isolate + u"fdp.exe"_qs}})
                     .status,
                 202);
        QCOMPARE(client()
                     .sendQuery(tokens.access,
                                {{u"success"_qs, false}, {u"errorMessage"_qs, QString(3000, u'x')}})
                     .status,
                 202);
        // NFD in, NFC stored.
        QCOMPARE(
            client().sendQuery(tokens.access, {{u"mahalle"_qs, u"Kiz\u0131lay S\u0327"_qs}}).status,
            202);
        const QList<QStringList> stored =
            rows(fixture().settings(),
                 u"SELECT il, error_message, mahalle FROM query_events ORDER BY id"_qs);
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored[0][0], u"Ankara"_qs);
        // Carriage return, line feed and tab each become one space, which is why two spaces follow
        // "1". The isolate is dropped.
        QCOMPARE(stored[0][1], u"Satır 1  Satır 2 fdp.exe"_qs);
        // 3000 characters are cut to 1000, the last of which is an ellipsis.
        QCOMPARE(stored[1][1].size(), 1000);
        QVERIFY(stored[1][1].endsWith(QChar(0x2026)));
        // S followed by a combining cedilla is stored composed as Ş, and the dotless ı is kept.
        QCOMPARE(stored[2][2], u"Kizılay Ş"_qs);
    }

    void repairSumsCannotOverflow()
    {
        // Figures beyond intake's bounds, as a server without them may have stored: their sum
        // does not fit 64 bits.
        const Tokens tokens = signIn();
        QCOMPARE(client().sendDownload(tokens.access).status, 202);
        QCOMPARE(client().sendDownload(tokens.access).status, 202);
        // 2^62 in both columns of both rows, so each sum is 2^63, one more than the largest
        // qint64.
        QVERIFY(execute(fixture().settings(),
                        u"UPDATE download_events SET nan_fixed = 4611686018427387904,"
                        " coords_transformed = 4611686018427387904"_qs));
        const UsageReport report = blockingWait(fixture().server().core().database().run(
            [](Store &store) { return store.usageReport(0, 0, u"sorgu limit"_qs); }));
        QCOMPARE(report.dxfRepairs, 2);
        // The report caps each sum at the qint64 maximum instead of letting it wrap.
        QCOMPARE(report.nanFixed, std::numeric_limits<qint64>::max());
        QCOMPARE(report.coordsTransformed, std::numeric_limits<qint64>::max());
    }

    // Bad characters or a bad length in the name give the same 401 as a wrong password, while in
    // the device fields they give 400 invalid_request. 65 letters is over the name's limit, and
    // 201 over the device label's.
    void controlCharactersAtSignIn_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addRow("NUL in the name") << u"username"_qs << (u"ay"_qs + QChar(0x0000) + u"se"_qs)
                                         << 401 << u"invalid_credentials"_qs;
        QTest::addRow("NUL after the name")
            << u"username"_qs << (u"ayse"_qs + QChar(0x0000)) << 401 << u"invalid_credentials"_qs;
        QTest::addRow("escape in the name")
            << u"username"_qs << (QString() + QChar(0x001b) + u"[2Jayse"_qs) << 401
            << u"invalid_credentials"_qs;
        QTest::addRow("bidi control in the name")
            << u"username"_qs << u"ay\u202Ese"_qs << 401 << u"invalid_credentials"_qs;
        QTest::addRow("name too long")
            << u"username"_qs << QString(65, u'a') << 401 << u"invalid_credentials"_qs;
        QTest::addRow("NUL in deviceId")
            << u"deviceId"_qs << (QString() + QChar(0x0000)) << 400 << u"invalid_request"_qs;
        QTest::addRow("NUL in deviceLabel")
            << u"deviceLabel"_qs << (u"PC"_qs + QChar(0x0000)) << 400 << u"invalid_request"_qs;
        QTest::addRow("deviceLabel too long")
            << u"deviceLabel"_qs << QString(201, u'x') << 400 << u"invalid_request"_qs;
    }

    void controlCharactersAtSignIn()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(int, status);
        QFETCH(QString, code);
        QJsonObject body =
            QJsonDocument::fromJson(signInJson(u"ayse"_qs, u"gizli-parola"_qs)).object();
        // Replaces one field of an otherwise right sign-in, so the status comes from that field
        // alone.
        body.insert(field, value);
        const ApiReply reply = client().post(u"auth/login"_qs, body);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.code(), code);
        // Nothing was stored or counted: the right sign-in passes five times over.
        for (int i = 0; i < 5; ++i) QCOMPARE(client().post(u"auth/login"_qs, body).status, status);
        QCOMPARE(client().login(u"ayse"_qs, u"gizli-parola"_qs).status, 200);
    }

    void namesFoldTogether_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addRow("ışık, IŞIK") << u"ışık"_qs << u"IŞIK"_qs;
        QTest::addRow("İlker, ilker") << u"İlker"_qs << u"ilker"_qs;
        QTest::addRow("İlker, ILKER") << u"İlker"_qs << u"ILKER"_qs;
        QTest::addRow("ilker, İLKER") << u"ilker"_qs << u"İLKER"_qs;
        QTest::addRow("NFC, NFD") << u"Şule"_qs << u"S\u0327ule"_qs;
        QTest::addRow("NFD, NFC") << u"S\u0327ule"_qs << u"şule"_qs;
    }

    void namesFoldTogether()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QVERIFY(fixture().addUser(stored, u"parola-1"_qs));
        const ApiReply reply = client().login(typed, u"parola-1"_qs);
        QCOMPARE(reply.status, 200);
        // The answer gives the name as stored, in NFC, not as typed.
        QCOMPARE(reply.json.value(u"user"_qs).toObject().value(u"username"_qs).toString(),
                 stored.normalized(QString::NormalizationForm_C));
        // No look-alike account beside it.
        QVERIFY(!fixture().addUser(typed, u"parola-2"_qs));
    }

    void upgradeFoldsExistingNames()
    {
        // A version-1 database: names folded by case alone, and two accounts that differ only
        // in the Turkish I.
        QVERIFY(fixture().addUser(u"İlker"_qs, u"ilker-parola"_qs));
        const ServerSettings settings = fixture().settings();
        fixture().stop();
        // The first account's key is set back to its stored name, and a second account is copied
        // from it with the dotless name and the same password hash.
        QVERIFY(execute(settings,
                        u"UPDATE users SET username_key = 'İlker' WHERE username = 'İlker'"_qs));
        QVERIFY(execute(settings,
                        u"INSERT INTO users (username, username_key, display_name, email, role,"
                        " active, password_hash, must_change_password, created_at, updated_at)"
                        " SELECT 'ılker', 'ılker', 'ılker', '', 'user', 1, password_hash, 0, 1, 1"
                        " FROM users WHERE username = 'İlker'"_qs));
        // Marks the database as version 1, so opening with Upgrade must bring it to
        // latestSchemaVersion.
        QVERIFY(execute(settings, u"UPDATE schema_version SET version = 1"_qs));
        {  // as `zemvista-server migrate` does (PostgreSQL is not upgraded by serve on its own)
            ServiceCore core(settings, fixture().clock(), Store::schemaSteps());
            QCOMPARE(blockingWait(core.open(Store::SchemaChange::Upgrade)).to,
                     Store::latestSchemaVersion);
        }
        QVERIFY2(fixture().start(), qPrintable(fixture().errorString()));
        m_client = std::make_unique<ServerClient>(fixture().origin());

        // Every spelling, dotted, capital or dotless, now signs into the older account with its
        // password.
        for (const QString &typed : {u"ilker"_qs, u"ILKER"_qs, u"ılker"_qs}) {
            const ApiReply reply = client().login(typed, u"ilker-parola"_qs);
            QCOMPARE(reply.status, 200);
            QCOMPARE(reply.json.value(u"user"_qs).toObject().value(u"username"_qs).toString(),
                     u"İlker"_qs);
        }
        // The younger look-alike is disabled, not merged.
        const QList<QStringList> younger =
            rows(settings, u"SELECT active FROM users WHERE username = 'ılker'"_qs);
        QCOMPARE(younger, QList<QStringList>{{u"0"_qs}});
    }

    void initialPasswordOnlyFromThisMachine_data()
    {
        QTest::addColumn<QByteArray>("forwardedFor");  // empty: the proxy's own request
        QTest::addColumn<int>("status");
        QTest::addRow("the proxy's own request") << QByteArray() << 200;
        QTest::addRow("loopback client") << QByteArray("127.0.0.1") << 200;
        QTest::addRow("IPv6 loopback with port") << QByteArray("[::1]:50123") << 200;
        QTest::addRow("remote client") << QByteArray("203.0.113.5") << 403;
        QTest::addRow("remote client with port") << QByteArray("203.0.113.5:41234") << 403;
        QTest::addRow("remote IPv6 client") << QByteArray("2001:db8::5") << 403;
        // Loopback written left of a remote address does not count: the address is read from the
        // right, and the rightmost entry is remote.
        QTest::addRow("loopback spoofed left of a remote client")
            << QByteArray("127.0.0.1, 203.0.113.5") << 403;
    }

    void initialPasswordOnlyFromThisMachine()
    {
        QFETCH(QByteArray, forwardedFor);
        QFETCH(int, status);
        QVERIFY(startBehindProxy());
        QList<std::pair<QByteArray, QByteArray>> headers = {{"Content-Type", "application/json"}};
        if (!forwardedFor.isEmpty())
            headers.append({"X-Forwarded-For", forwardedFor});
        const auto login = [&](const QString &password) {
            return client().send("POST", u"/api/auth/login"_qs, signInJson(u"admin"_qs, password),
                                 headers);
        };
        const ApiReply reply = login(u"kumru"_qs);
        QCOMPARE(reply.status, status);
        // The loopback rows end at the 200; only remote rows go on to check the refusal.
        if (status != 403)
            return;
        // The refusal has a code of its own and carries no token.
        QCOMPARE(reply.code(), u"initial_password"_qs);
        QVERIFY(!reply.json.contains(u"accessToken"_qs));
        // Once the administrator has a password of its own, it works from anywhere.
        QVERIFY(fixture().setPassword(u"admin"_qs, u"yonetici-parolasi"_qs));
        QCOMPARE(login(u"yonetici-parolasi"_qs).status, 200);
    }

    void startGuardReadsTheAdministratorsFlag()
    {
        // The administrator was made by a command given another initial password than the one
        // serve is started with now: it still has to change it.
        ServerSettings first = ServerFixture::testSettings();
        first.initialAdminPassword = u"ilk-parola"_qs;
        QVERIFY(startFixture(first));
        ServerSettings later = fixture().settings();
        fixture().stop();
        later.initialAdminPassword = u"kumru"_qs;
        later.listen = u"0.0.0.0:0"_qs;
        ServerFixture everywhere(ServerFixture::backendFromEnvironment(), later);
        // Listening on every interface is refused because the stored administrator still has its
        // initial password, although the password in the settings now differs.
        QVERIFY(!everywhere.start());
        QVERIFY2(everywhere.errorString().contains(u"still has the initial password"_qs),
                 qPrintable(everywhere.errorString()));
    }

    void lockedNameStillOpensForItsOwner()
    {
        QVERIFY(startBehindProxy());
        // Three client addresses behind the proxy: the first fails five times, the second has not
        // failed, and the third is the account owner's.
        const QByteArray attacker = "203.0.113.66", owner = "198.51.100.7", other = "198.51.100.8";
        for (int i = 0; i < 5; ++i) QCOMPARE(loginFrom(attacker, u"ayse"_qs, u"yanlis"_qs), 401);
        // The first address now gets 429 even with the right password.
        QCOMPARE(loginFrom(attacker, u"ayse"_qs, u"gizli-parola"_qs), 429);
        // While the name is locked, an address that has not failed has its password checked,
        // once: a failure refuses it too.
        QCOMPARE(loginFrom(other, u"ayse"_qs, u"yanlis"_qs), 401);
        QCOMPARE(loginFrom(other, u"ayse"_qs, u"gizli-parola"_qs), 429);
        QCOMPARE(loginFrom(owner, u"ayse"_qs, u"gizli-parola"_qs), 200);
        // The owner's sign-in does not free the attacker.
        QCOMPARE(loginFrom(attacker, u"ayse"_qs, u"gizli-parola"_qs), 429);
    }

    // Three ways an administrator lifts a name's lock: unlocking it, setting a new password, or
    // disabling and enabling the user again.
    void locksAreLifted_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("unlocked") << u"unlock"_qs;
        QTest::addRow("new password") << u"passwd"_qs;
        QTest::addRow("enabled again") << u"enable"_qs;
    }

    void locksAreLifted()
    {
        QFETCH(QString, how);
        // The owner's own address failed too often.
        for (int i = 0; i < 5; ++i) QCOMPARE(client().login(u"ayse"_qs, u"yanlis"_qs).status, 401);
        QCOMPARE(client().login(u"ayse"_qs, u"gizli-parola"_qs).status, 429);
        QString password = u"gizli-parola"_qs;
        if (how == u"unlock"_qs) {
            QVERIFY(fixture().unlock(u"ayse"_qs));
        } else if (how == u"passwd"_qs) {
            password = u"yeni-gizli-parola"_qs;
            QVERIFY(fixture().setPassword(u"ayse"_qs, password));
        } else {
            QVERIFY(fixture().setActive(u"ayse"_qs, false));
            QVERIFY(fixture().setActive(u"ayse"_qs, true));
        }
        QCOMPARE(client().login(u"ayse"_qs, password).status, 200);
    }

    void forwardedForIsReadFromTheRight()
    {
        QVERIFY(startBehindProxy());
        capturedLog.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        // The client writes a line of its own; the proxy adds its line after it.
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(
                loginThrough(fixture().port(), {"10.0.0." + QByteArray::number(i), "203.0.113.5"},
                             u"kisi%1"_qs.arg(i % 5), u"yanlis"_qs),
                401);
        }
        // The twenty-first attempt names the same client with a port added and is still limited,
        // so the port is not part of the address counted.
        const int limited = loginThrough(fixture().port(), {"10.0.0.99", "203.0.113.5:41234"},
                                         u"ayse"_qs, u"gizli-parola"_qs);
        qInstallMessageHandler(previous);
        QCOMPARE(limited, 429);
        const QString log = capturedLog.join(u'\n');
        // The log names the address from the proxy's line and none of the addresses the client
        // wrote.
        QVERIFY(log.contains(u"addr=203.0.113.5"_qs));
        QVERIFY2(!log.contains(u"addr=10.0.0."_qs), qPrintable(log));
    }

    void forwardedForWithoutTrustedProxyIsWarnedOnce()
    {
        capturedLog.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        for (int i = 0; i < 2; ++i) {
            client().send(
                "POST", u"/api/auth/login"_qs, signInJson(u"ayse"_qs, u"yanlis"_qs),
                {{"Content-Type", "application/json"}, {"X-Forwarded-For", "203.0.113.5"}});
        }
        qInstallMessageHandler(previous);
        // Both requests carry the header to a server that trusts no proxy, but the warning about
        // it is logged only once.
        QCOMPARE(capturedLog.filter(u"X-Forwarded-For but no proxy is trusted"_qs).size(), 1);
    }

    void signInsBeyondTheQueueAreTurnedAway()
    {
        // Real hashes, one thread, two places: six sign-ins at once cannot all wait.
        ServerSettings settings = ServerFixture::testSettings();
        settings.hashCost = HashCost::interactive();
        settings.hashThreads = 1;
        settings.hashQueue = 2;
        QVERIFY(startFixture(settings));
        QVERIFY(fixture().addUser(u"ayse"_qs, u"gizli-parola"_qs));
        // Six sign-ins sent at once, all with the right password, so every answer must be either
        // 200 or 503 busy.
        const QList<ApiReply> replies =
            client().loginRepliesAtOnce(u"ayse"_qs, QStringList(6, u"gizli-parola"_qs));
        int busy = 0;
        for (const ApiReply &reply : replies) {
            if (reply.status == 503) {
                ++busy;
                QCOMPARE(reply.code(), u"busy"_qs);
                QVERIFY(reply.header("Retry-After").toInt() > 0);
            } else {
                QCOMPARE(reply.status, 200);
            }
        }
        QVERIFY2(busy > 0, "every sign-in waited for a check");
        // Turned away, not counted: the places are free again and no failure is left.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(client().login(u"ayse"_qs, u"gizli-parola"_qs).status, 200);
    }

    void schemaChangesOnlyWhereAllowed()
    {
        const ServerSettings settings = fixture().settings();
        fixture().stop();
        // The program of the next release: one step more.
        const int now = Store::latestSchemaVersion;
        Store::SchemaSteps nextSteps = Store::schemaSteps();
        nextSteps.append({u"CREATE TABLE step_next (id {id}, note TEXT NOT NULL)"_qs});
        // Opens a core with the given steps and allowed change, then returns "from to to", with a
        // note added when the test user is gone, or else the text of the exception thrown when
        // opening is refused.
        const auto openWith = [&](const Store::SchemaSteps &steps,
                                  Store::SchemaChange allowed) -> QString {
            try {
                ServiceCore core(settings, fixture().clock(), steps);
                const Store::Migration migration = blockingWait(core.open(allowed));
                const bool kept = blockingWait(core.accounts().findUser(u"ayse"_qs)).has_value();
                return u"%1 to %2%3"_qs.arg(migration.from)
                    .arg(migration.to)
                    .arg(kept ? QString() : u", ayse lost"_qs);
            } catch (const std::exception &error) {
                return QString::fromUtf8(error.what());
            }
        };
        const QString older =
            u"the database has schema version %1, older than this program's "
            "%2; run 'zemvista-server migrate' first"_qs.arg(now)
                .arg(now + 1);
        const auto fromTo = [](int from, int to) {
            return u"%1 to %2"_qs.arg(from).arg(to);
        };
        // A program with one more step refuses a database one step behind unless it may upgrade;
        // Create is not enough.
        QCOMPARE(openWith(nextSteps, Store::SchemaChange::None), older);
        QCOMPARE(openWith(nextSteps, Store::SchemaChange::Create), older);
        // The current program opens its own version and changes nothing.
        QCOMPARE(openWith(Store::schemaSteps(), Store::SchemaChange::None), fromTo(now, now));
        QCOMPARE(openWith(nextSteps, Store::SchemaChange::Upgrade), fromTo(now, now + 1));
        // The new table exists after the upgrade.
        QVERIFY(execute(settings, u"INSERT INTO step_next (note) VALUES ('x')"_qs));
        QCOMPARE(openWith(nextSteps, Store::SchemaChange::None), fromTo(now + 1, now + 1));
        // The older program now refuses the database as newer, even with Upgrade allowed.
        QCOMPARE(openWith(Store::schemaSteps(), Store::SchemaChange::Upgrade),
                 u"the database has schema version %1, newer than this program's %2; use a "
                 "newer zemvista-server"_qs.arg(now + 1)
                     .arg(now));
    }

    void fullDiskFailsTheHealthCheck()
    {
        const bool sqlite =
            ServerFixture::backendFromEnvironment() == ServerFixture::Backend::Sqlite;
        QTemporaryDir folder;
        std::unique_ptr<FullDisk> disk;
        // For SQLite the server starts again with its data in a folder of its own, whose space
        // FullDisk can take away; for PostgreSQL the fixture from init() is kept.
        if (sqlite) {
            ServerSettings settings = ServerFixture::testSettings();
            settings.dataDir = folder.path();
            disk = std::make_unique<FullDisk>(folder.path());
            QVERIFY(startFixture(settings));
            QVERIFY(fixture().addUser(u"ayse"_qs, u"gizli-parola"_qs));
        }
        const Tokens tokens = signIn();
        QCOMPARE(client().send("GET", u"/healthz"_qs).status, 200);
        QCOMPARE(client().sendQuery(tokens.access).status, 202);

        // Writes start to fail: the disk is full (SQLite), the database refuses them
        // (PostgreSQL).
        const QString wal = fixture().dataDir() + u"/zemvista-server.sqlite-wal"_qs;
        if (sqlite) {
            // Leaves 96 KiB, 98304 bytes, for the database files to grow into.
            disk->fill(96 * 1024);
        } else {
            // PostgreSQL gets a trigger function that raises the disk_full error on each insert or
            // update of the tables it is attached to.
            QVERIFY(execute(fixture().settings(),
                            u"CREATE FUNCTION refuse_writes() RETURNS trigger LANGUAGE plpgsql "
                            "AS $$ BEGIN RAISE EXCEPTION USING ERRCODE = 'disk_full', MESSAGE = "
                            "'could not extend file: No space left on device'; END $$"_qs));
            for (const char *table : {"schema_version", "query_events"}) {
                QVERIFY(execute(
                    fixture().settings(),
                    u"CREATE TRIGGER refuse_writes BEFORE INSERT OR UPDATE ON %1 "
                    "FOR EACH ROW EXECUTE FUNCTION refuse_writes()"_qs.arg(QLatin1String(table))));
            }
        }
        int status = 202;
        // Sends up to 5000 queries until one is not 202; the first refused write must be a 500.
        for (int i = 0; i < 5000 && status == 202; ++i)
            status = client().sendQuery(tokens.access).status;
        QCOMPARE(status, 500);
        const ApiReply failing = client().send("GET", u"/healthz"_qs);
        QCOMPARE(failing.status, 503);
        QCOMPARE(failing.code(), u"database_unavailable"_qs);
        // The write-ahead log's size while writes fail; it is read for both backends but checked
        // only for SQLite.
        const qint64 grown = QFileInfo(wal).size();

        // Room again: healthy, and the write-ahead log gives back what it took.
        if (sqlite) {
            disk->makeRoom();
        } else {
            for (const char *table : {"schema_version", "query_events"}) {
                QVERIFY(execute(fixture().settings(),
                                u"DROP TRIGGER refuse_writes ON %1"_qs.arg(QLatin1String(table))));
            }
        }
        QCOMPARE(client().sendQuery(tokens.access).status, 202);
        QCOMPARE(client().send("GET", u"/healthz"_qs).status, 200);
        if (sqlite) {
            QVERIFY(grown > 0);
            // Once writes succeed again the log shrinks below that size, and QTRY keeps waiting
            // until it does.
            QTRY_VERIFY2(QFileInfo(wal).size() < grown,
                         qPrintable(u"%1 of %2 bytes"_qs.arg(QFileInfo(wal).size()).arg(grown)));
            // Closed before its file system goes.
            m_client.reset();
            m_fixture.reset();
        }
    }

    void initialPasswordKeepsTheServerOnLoopback()
    {
        ServerSettings settings = fixture().settings();
        settings.listen = u"0.0.0.0:0"_qs;
        fixture().stop();
        {
            ServerFixture everywhere(ServerFixture::backendFromEnvironment(), settings);
            // While the administrator still has the initial password, a server asked to listen on
            // every interface refuses to start.
            QVERIFY(!everywhere.start());
            QVERIFY2(everywhere.errorString().contains(u"still has the initial password"_qs),
                     qPrintable(everywhere.errorString()));
        }
        QVERIFY(fixture().start());
        QVERIFY(fixture().setPassword(u"admin"_qs, u"yeni-yonetici-parolasi"_qs));
        fixture().stop();
        ServerFixture everywhere(ServerFixture::backendFromEnvironment(), settings);
        // Once the password has been set, the same settings start.
        QVERIFY2(everywhere.start(), qPrintable(everywhere.errorString()));
        QVERIFY(!everywhere.server().adminHasInitialPassword());
    }
};

ZEMVISTA_SERVER_TEST_MAIN(TestServerApi)
#include "tst_serverapi.moc"
