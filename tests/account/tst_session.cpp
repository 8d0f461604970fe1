// The session against a real zemvista-server on loopback: sign-in and its refusals, the
// restore at start-up, the shared renewal after a 401, sign-out. Answers the real backend
// never gives (unusable 200s, HTML refusals) come from a recording loopback server.
#include <awaittask.h>
#include <backendclient.h>
#include <memorysecurestore.h>
#include <recordinghttpserver.h>
#include <serverfixture.h>
#include <sessioncontroller.h>

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Registers AuthResult with Qt's meta-type system so the data tables below can hold it as a column
// type and QFETCH can read it back.
Q_DECLARE_METATYPE(AuthResult)

namespace {

// The text the session is expected to show for every credentials refusal. The data tables share
// it, and it also applies to a 403 that carries only an HTML page.
const QString wrongCredentials = u"Kullanıcı adı veya şifre hatalı."_s;

// An origin where nothing listens: the port of a server that was just closed.
QString closedOrigin()
{
    // The QTcpServer is destroyed when the function returns, which closes the port. The returned
    // origin therefore names a loopback port that refuses connections. Port 0 lets the system pick
    // a free one, so two runs do not collide.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return u"http://127.0.0.1:%1"_s.arg(server.serverPort());
}

HttpTestResponse answer(int status, QByteArray contentType, QByteArray body)
{
    // Builds a response with a single Content-Type header. The content type and body are moved
    // into it rather than copied.
    return {status, {{"Content-Type", std::move(contentType)}}, std::move(body)};
}

}  // namespace

// Each test function gets a fresh backend from init() and drops it in cleanup(). m_network is
// shared by every Session a test builds.
class TestSession : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_network;
    // Recreated in init() for each test function and destroyed in cleanup(), so users and sessions
    // added by one test do not reach the next.
    std::unique_ptr<ServerFixture> m_server;

    // The program's session as main() builds it, on the given backend.
    struct Session
    {
        // Members are built in declaration order, so client exists before session takes its
        // address. The store is borrowed, not owned, so several Sessions over one store model
        // successive starts of the program.
        Session(const QString &origin, QNetworkAccessManager *network, MemorySecureStore *store)
            : client(origin, network), session(&client, store)
        {
        }
        BackendClient client;
        SessionController session;
    };

    // Waits for the store's read. nullopt means nothing is kept under the key, which is how the
    // tests check that sign-out or a refusal removed a token.
    std::optional<QString> stored(MemorySecureStore &store, const QString &key)
    {
        return blockingWait(store.read(key));
    }

    // Sends one fixed query report and returns only the HTTP status. This probes the current
    // access token: 202 when accepted, 401 without a usable token, and 403 while the password must
    // still be changed.
    int postTelemetry(BackendClient &client)
    {
        // The deviceId here is a fixed 32-digit hex value of the same form deviceIdIsStable
        // checks, not the session's own identifier.
        JsonFields event{{u"queryType"_s, u"ada_parsel"_s},
                         {u"mahalleId"_s, 812},
                         {u"ada"_s, u"7"_s},
                         {u"parsel"_s, u"202"_s},
                         {u"il"_s, QJsonValue()},
                         {u"ilce"_s, QJsonValue()},
                         {u"mahalle"_s, QJsonValue()},
                         {u"success"_s, true},
                         {u"errorMessage"_s, QJsonValue()},
                         {u"durationMs"_s, 12},
                         {u"deviceId"_s, u"0123456789abcdef0123456789abcdef"_s}};
        return blockingWait(client.post(u"telemetry/query"_s, std::move(event))).statusCode;
    }

private Q_SLOTS:
    void init()
    {
        // Every test function starts against a newly started backend. On failure, QVERIFY2 prints
        // the fixture's own error text.
        m_server = std::make_unique<ServerFixture>();
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        // A session with a password still to be changed may send no reports.
        QVERIFY(m_server->settleInitialPassword());
    }

    void cleanup() { m_server.reset(); }

    // Walks one store through three program runs: a sign-in with the name remembered, a restore in
    // a new Session, and a sign-out. It checks the in-memory state, the stored keys and the
    // server's view of the token after each step.
    void signsInRestoresAndSignsOut()
    {
        MemorySecureStore store;
        auto first = std::make_unique<Session>(m_server->origin(), &m_network, &store);
        QSignalSpy changes(&first->session, &SessionController::stateChanged);

        // The user name is padded with spaces and a tab. The session trims it, so the current user
        // and the remembered name both come out as admin. Passing true asks for the name to be
        // remembered.
        QCOMPARE(blockingWait(first->session.login(u"  admin \t"_s, u"kumru"_s, true)),
                 AuthResult::success);
        // A successful sign-in emits stateChanged exactly once.
        QCOMPARE(changes.size(), 1);
        QVERIFY(first->session.isSignedIn());
        QCOMPARE(first->session.currentUser().username, u"admin"_s);
        QCOMPARE(first->session.currentUser().role, UserRole::admin);
        QCOMPARE(first->session.errorMessage(), QString());
        // The access token is held only by the client, while the refresh token goes to the secure
        // store under refreshTokenKey.
        QVERIFY(first->client.accessToken());
        const std::optional<QString> signInToken =
            stored(store, SessionController::refreshTokenKey);
        QVERIFY(signInToken);
        QCOMPARE(stored(store, SessionController::rememberedUsernameKey),
                 std::optional(u"admin"_s));
        // 202 shows the access token obtained at sign-in is accepted by the server.
        QCOMPARE(postTelemetry(first->client), 202);

        // The next start: the stored token restores the session without typing, and rotates.
        first.reset();
        // first was reset just before, so only the store carries over to this Session, as after a
        // restart of the program.
        Session second(m_server->origin(), &m_network, &store);
        QSignalSpy restored(&second.session, &SessionController::stateChanged);
        // The restore finishes without a failure and signs in from the stored refresh token alone.
        QVERIFY(awaitFailure(second.session.restoreSession()).isEmpty());
        QVERIFY(second.session.isSignedIn());
        QVERIFY(!restored.isEmpty());
        QCOMPARE(second.session.currentUser().username, u"admin"_s);
        const std::optional<QString> rotated = stored(store, SessionController::refreshTokenKey);
        // The restore rotates the refresh token: the server hands out a new one and the store now
        // holds it instead of the sign-in token.
        QVERIFY(rotated && rotated != signInToken);
        QCOMPARE(postTelemetry(second.client), 202);

        // Sign-out ends the session on the server too: its token no longer renews anything.
        const QString accessToken = *second.client.accessToken();
        QVERIFY(awaitFailure(second.session.logout()).isEmpty());
        QVERIFY(!second.session.isSignedIn());
        QVERIFY(!second.client.accessToken());
        QVERIFY(!stored(store, SessionController::refreshTokenKey));
        // Sign-out removes the refresh token but keeps the remembered name for the login screen.
        QCOMPARE(stored(store, SessionController::rememberedUsernameKey),
                 std::optional(u"admin"_s));
        // Putting the old access token back and getting 401 shows the server ended the session,
        // not only the client forgetting the token.
        second.client.setAccessToken(accessToken);
        QCOMPARE(postTelemetry(second.client), 401);
    }

    // A password an administrator set must be changed first: the sign-in says so, and the
    // change lifts it. The backend's rules come with the sign-in.
    void passwordSetByAnAdministratorIsChangedFirst()
    {
        // The user is created with one password, then an administrator reset sets a temporary one,
        // which makes the sign-in report that a change is required.
        QVERIFY(m_server->addUser(u"ayse"_s, u"ilk-parola"_s));
        QVERIFY(m_server->resetPassword(u"ayse"_s, u"gecici"_s));
        MemorySecureStore store;
        Session one(m_server->origin(), &m_network, &store);
        QCOMPARE(blockingWait(one.session.login(u"ayse"_s, u"gecici"_s, false)),
                 AuthResult::success);
        QVERIFY(one.session.mustChangePassword());
        // The password rules come with the sign-in answer. Here the minimum is 1 and the rules
        // text is the backend's own wording.
        QCOMPARE(one.session.passwordMinLength(), 1);
        QCOMPARE(one.session.passwordRulesText(),
                 u"En az 1 karakter; ilk kurulum şifresi ve mevcut şifre kullanılamaz."_s);
        // While the change is pending, the server refuses reports with 403 even though the sign-in
        // succeeded.
        QCOMPARE(postTelemetry(one.client), 403);

        // A restore at the next start asks the same.
        Session next(m_server->origin(), &m_network, &store);
        // The sign-in above passed false, yet the refresh token is stored, so a later start can
        // still restore the session. The restored session carries the same must-change flag.
        QVERIFY(awaitFailure(next.session.restoreSession()).isEmpty());
        QVERIFY(next.session.isSignedIn());
        QVERIFY(next.session.mustChangePassword());

        // The spy is attached after the restore, so only the password change is counted: exactly
        // one stateChanged.
        QSignalSpy changes(&next.session, &SessionController::stateChanged);
        const PasswordChangeResult changed =
            blockingWait(next.session.changePassword(u"gecici"_s, u"kendi-parolam"_s));
        QVERIFY(changed.changed);
        QVERIFY(!next.session.mustChangePassword());
        QVERIFY(next.session.isSignedIn());
        QCOMPARE(changes.size(), 1);
        QCOMPARE(postTelemetry(next.client), 202);
        // Signing in the first Session again with the new password shows the change reached the
        // server and the flag is gone there too.
        QCOMPARE(blockingWait(one.session.login(u"ayse"_s, u"kendi-parolam"_s, false)),
                 AuthResult::success);
        QVERIFY(!one.session.mustChangePassword());
    }

    void passwordChangeRefusals_data()
    {
        // Each row gives the current and new password sent to changePassword and the server's
        // expected refusal text.
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("message");
        QTest::addRow("wrong current password")
            << u"yanlis"_s << u"yeni-parola"_s << u"Mevcut şifre hatalı."_s;
        // The new password equals the initial setup password, which the backend refuses to accept
        // as a new password.
        QTest::addRow("the initial password")
            << u"parola"_s << u"kumru"_s << u"Yeni şifre ilk kurulum şifresinden farklı olmalı."_s;
    }

    // A refused change returns changed false with the server's message, while the session and its
    // access token stay in use.
    void passwordChangeRefusals()
    {
        QFETCH(QString, current);
        QFETCH(QString, fresh);
        QFETCH(QString, message);
        QVERIFY(m_server->addUser(u"ayse"_s, u"parola"_s));
        MemorySecureStore store;
        Session one(m_server->origin(), &m_network, &store);
        QCOMPARE(blockingWait(one.session.login(u"ayse"_s, u"parola"_s, false)),
                 AuthResult::success);
        const PasswordChangeResult result =
            blockingWait(one.session.changePassword(current, fresh));
        QVERIFY(!result.changed);
        QCOMPARE(result.message, message);
        // Refused is not signed out: the session goes on.
        QVERIFY(one.session.isSignedIn());
        QCOMPARE(postTelemetry(one.client), 202);
    }

    void passwordChangeWithTheBackendGone()
    {
        QVERIFY(m_server->addUser(u"ayse"_s, u"parola"_s));
        MemorySecureStore store;
        Session one(m_server->origin(), &m_network, &store);
        QCOMPARE(blockingWait(one.session.login(u"ayse"_s, u"parola"_s, false)),
                 AuthResult::success);
        // Stopping the server after sign-in makes the change request fail at the network level. It
        // reports networkErrorMessage and does not sign the user out.
        m_server->stop();
        const PasswordChangeResult result =
            blockingWait(one.session.changePassword(u"parola"_s, u"yeni"_s));
        QVERIFY(!result.changed);
        QCOMPARE(result.message, SessionController::networkErrorMessage);
        QVERIFY(one.session.isSignedIn());
    }

    void signInOutcomes_data()
    {
        // The data rows rely on two users created in signInOutcomes: one whose password has a
        // space on both sides, and pasif, which is set inactive.
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<AuthResult>("result");
        QTest::addColumn<QString>("message");

        // The user name is trimmed but the password is sent as typed, so the padded password
        // matches the stored one exactly.
        QTest::addRow("user name trimmed")
            << u"  ayşe  "_s << u" iki yan "_s << AuthResult::success << QString();
        // The same password without its outer spaces is refused, which shows the password is never
        // trimmed.
        QTest::addRow("password not trimmed")
            << u"ayşe"_s << u"iki yan"_s << AuthResult::invalidCredentials << wrongCredentials;
        QTest::addRow("wrong password")
            << u"admin"_s << u"kumru2"_s << AuthResult::invalidCredentials << wrongCredentials;
        QTest::addRow("unknown user")
            << u"kimse"_s << u"kumru"_s << AuthResult::invalidCredentials << wrongCredentials;
        QTest::addRow("inactive user")
            << u"pasif"_s << u"parola"_s << AuthResult::inactive
            << u"Hesabınız devre dışı bırakılmış. Yöneticinize başvurun."_s;
    }

    void signInOutcomes()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(AuthResult, result);
        QFETCH(QString, message);
        // Created with an explicit role and display name, so a successful row can check that
        // displayName comes from the server.
        QVERIFY(m_server->addUser(u"ayşe"_s, u" iki yan "_s, u"user"_s, u"Ayşe Çelik"_s));
        QVERIFY(m_server->addUser(u"pasif"_s, u"parola"_s));
        QVERIFY(m_server->setActive(u"pasif"_s, false));

        MemorySecureStore store;
        Session session(m_server->origin(), &m_network, &store);
        // Every row asks to remember the name, so the remembered name and the refresh token are
        // expected in the store only when the result is success.
        QCOMPARE(blockingWait(session.session.login(username, password, true)), result);
        QCOMPARE(session.session.isSignedIn(), result == AuthResult::success);
        QCOMPARE(session.session.errorMessage(), message);
        QCOMPARE(stored(store, SessionController::refreshTokenKey).has_value(),
                 result == AuthResult::success);
        if (result == AuthResult::success) {
            QCOMPARE(session.session.currentUser().displayName, u"Ayşe Çelik"_s);
            QCOMPARE(stored(store, SessionController::rememberedUsernameKey),
                     std::optional(u"ayşe"_s));
        } else {
            QVERIFY(!stored(store, SessionController::rememberedUsernameKey));
        }
    }

    // A later sign-in with remember off neither overwrites nor clears the name saved by an earlier
    // sign-in with remember on.
    void rememberOffKeepsTheEarlierName()
    {
        QVERIFY(m_server->addUser(u"ayşe"_s, u"parola"_s));
        MemorySecureStore store;
        Session session(m_server->origin(), &m_network, &store);
        QCOMPARE(blockingWait(session.session.login(u"ayşe"_s, u"parola"_s, true)),
                 AuthResult::success);
        QVERIFY(awaitFailure(session.session.logout()).isEmpty());
        QCOMPARE(blockingWait(session.session.login(u"admin"_s, u"kumru"_s, false)),
                 AuthResult::success);
        QCOMPARE(blockingWait(session.session.readRememberedUsername()), std::optional(u"ayşe"_s));
    }

    // What the real backend never sends: sign-in answers that cannot be used.
    void unusableAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<AuthResult>("result");
        QTest::addColumn<QString>("message");

        // A 200 that cannot be used counts as a network error, not as a refusal, and shows the
        // network error text.
        const QString network = SessionController::networkErrorMessage;
        // A complete user object, spliced into rows that break some other field.
        const QByteArray user = R"("user":{"id":"1","username":"a","role":"user"})";
        QTest::addRow("200, user without id")
            << 200 << QByteArray("application/json")
            << QByteArray(
                   R"({"accessToken":"a","refreshToken":"r","user":{"username":"a","role":"user"}})")
            << AuthResult::networkError << network;
        QTest::addRow("200, user without role")
            << 200 << QByteArray("application/json")
            << QByteArray(
                   R"({"accessToken":"a","refreshToken":"r","user":{"id":"1","username":"a"}})")
            << AuthResult::networkError << network;
        // The body is built by adding the raw literal to a QByteArray, so the JSON is the
        // malformed token followed by a well-formed user.
        QTest::addRow("200, access token a number")
            << 200 << QByteArray("application/json")
            << R"({"accessToken":5,"refreshToken":"r",)" + user + "}" << AuthResult::networkError
            << network;
        QTest::addRow("200, not JSON")
            << 200 << QByteArray("text/html") << QByteArray("<html>Bakımda</html>")
            << AuthResult::networkError << network;
        // A non-JSON 403 still maps to invalidCredentials with the shared wrong-credentials text.
        QTest::addRow("403, HTML page")
            << 403 << QByteArray("text/html") << QByteArray("<html><body>Forbidden</body></html>")
            << AuthResult::invalidCredentials << wrongCredentials;
        // Without a charset parameter the body is read as UTF-8, and the server's own message
        // replaces the default text.
        QTest::addRow("401, own message in UTF-8 without charset")
            << 401 << QByteArray("application/json")
            << u"{\"code\":\"x\",\"message\":\"Şifreniz süresi dolmuş, yöneticinize başvurun.\"}"_s
                   .toUtf8()
            << AuthResult::invalidCredentials
            << u"Şifreniz süresi dolmuş, yöneticinize başvurun."_s;
        // The charset parameter makes the body decode as Latin-1, so its single-byte letters must
        // come out as the expected accented text. Status 423 maps to inactive.
        QTest::addRow("423, own message in Latin-1")
            << 423 << QByteArray("application/json; charset=ISO-8859-1")
            << QByteArray("{\"code\":\"inactive\",\"message\":\"Hesap kilitli: \xfc\xe7 deneme\"}")
            << AuthResult::inactive << u"Hesap kilitli: üç deneme"_s;
    }

    void unusableAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(AuthResult, result);
        QFETCH(QString, message);

        RecordingHttpServer backend;
        // Every request gets the same canned answer and is recorded, so the test can count
        // requests and inspect the body.
        backend.setHandler(
            [&](const RecordedHttpRequest &) { return answer(status, contentType, body); });
        MemorySecureStore store;
        Session session(backend.url(u""_s), &m_network, &store);
        QCOMPARE(blockingWait(session.session.login(u"a"_s, u"b"_s, true)), result);
        QVERIFY(!session.session.isSignedIn());
        QCOMPARE(session.session.errorMessage(), message);
        QVERIFY(!session.client.accessToken());
        QVERIFY(!stored(store, SessionController::refreshTokenKey));
        QVERIFY(!stored(store, SessionController::rememberedUsernameKey));
        // No refresh token was stored, so a 401 started no renewal.
        QCOMPARE(backend.requests().size(), 1);
        // The sign-in body has exactly these four keys in this order. The device id is embedded as
        // Latin-1 and the device label as UTF-8.
        QCOMPARE(backend.requests().first().body,
                 "{\"username\":\"a\",\"password\":\"b\",\"deviceId\":\"" +
                     session.session.deviceId().toLatin1() + "\",\"deviceLabel\":\"" +
                     SessionController::deviceLabel().toUtf8() + "\"}");
    }

    void restoreAtStartUp_data()
    {
        // For "valid" the test replaces the column value with a token from a real sign-in, since a
        // usable token cannot be written in the table.
        QTest::addColumn<QString>("storedToken");  // "valid" for one from a real sign-in
        QTest::addColumn<bool>("backendDown");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("tokenKept");

        QTest::addRow("valid token") << u"valid"_s << false << true << true;
        QTest::addRow("token refused") << u"eskimiş-jeton"_s << false << false << false;
        QTest::addRow("backend down") << u"valid"_s << true << false << true;
    }

    void restoreAtStartUp()
    {
        QFETCH(QString, storedToken);
        QFETCH(bool, backendDown);
        QFETCH(bool, signedIn);
        QFETCH(bool, tokenKept);

        MemorySecureStore store;
        // The earlier Session is destroyed at the end of this block, leaving only its refresh
        // token in the store, which is kept in storedToken for the backend-down comparison.
        if (storedToken == u"valid"_s) {
            Session earlier(m_server->origin(), &m_network, &store);
            QCOMPARE(blockingWait(earlier.session.login(u"admin"_s, u"kumru"_s, false)),
                     AuthResult::success);
            storedToken = *stored(store, SessionController::refreshTokenKey);
        } else {
            // Otherwise a token the server never issued is written straight into the store.
            QVERIFY(awaitFailure(store.write(SessionController::refreshTokenKey, storedToken))
                        .isEmpty());
        }

        // With backendDown the restore goes to an origin where nothing listens.
        Session next(backendDown ? closedOrigin() : m_server->origin(), &m_network, &store);
        QSignalSpy changes(&next.session, &SessionController::stateChanged);
        QVERIFY(awaitFailure(next.session.restoreSession()).isEmpty());
        // stateChanged is emitted whether or not the restore succeeds.
        QVERIFY(!changes.isEmpty());
        QCOMPARE(next.session.isSignedIn(), signedIn);
        // A failed restore at start-up shows no message in any row.
        QCOMPARE(next.session.errorMessage(), QString());
        QCOMPARE(stored(store, SessionController::refreshTokenKey).has_value(), tokenKept);
        // An unreachable backend leaves the exact stored token in place for a later attempt, while
        // a refused token is removed.
        if (backendDown)
            QCOMPARE(stored(store, SessionController::refreshTokenKey), std::optional(storedToken));
    }

    void restoreWithoutATokenSendsNothing()
    {
        RecordingHttpServer backend;
        MemorySecureStore store;
        Session session(backend.url(u""_s), &m_network, &store);
        // With no refresh token stored, the restore sends no request at all, which the empty
        // request list confirms.
        QVERIFY(awaitFailure(session.session.restoreSession()).isEmpty());
        QVERIFY(!session.session.isSignedIn());
        QVERIFY(backend.requests().isEmpty());
    }

    // Requests that meet a 401 while a renewal runs wait for that renewal, then repeat once.
    void expiredAccessTokenIsRenewedOnceForAllWaiting()
    {
        MemorySecureStore store;
        Session session(m_server->origin(), &m_network, &store);
        QCOMPARE(blockingWait(session.session.login(u"admin"_s, u"kumru"_s, false)),
                 AuthResult::success);
        int renewals = 0;
        // The hook runs whenever a request meets a 401. Counting its calls shows how many renewals
        // were started, and each call returns the session's refresh task.
        session.client.setOnUnauthorized([&] {
            ++renewals;
            return session.session.refresh();
        });

        // The server's clock is moved 16 minutes ahead, which the test relies on to expire the
        // access token obtained at sign-in.
        m_server->clock().advance(16min);
        JsonFields event{{u"queryType"_s, u"ada_parsel"_s},
                         {u"mahalleId"_s, 812},
                         {u"ada"_s, u"7"_s},
                         {u"parsel"_s, u"202"_s},
                         {u"il"_s, QJsonValue()},
                         {u"ilce"_s, QJsonValue()},
                         {u"mahalle"_s, QJsonValue()},
                         {u"success"_s, true},
                         {u"errorMessage"_s, QJsonValue()},
                         {u"durationMs"_s, 12},
                         {u"deviceId"_s, session.session.deviceId()}};
        // Both requests are started before either is awaited, so both meet the 401 while one
        // renewal is under way.
        auto first = session.client.post(u"telemetry/query"_s, event);
        auto second = session.client.post(u"telemetry/query"_s, event);
        QCOMPARE(blockingWait(std::move(first)).statusCode, 202);
        QCOMPARE(blockingWait(std::move(second)).statusCode, 202);
        // One renewal served both requests: the second waited for the first instead of starting
        // its own.
        QCOMPARE(renewals, 1);
        // Had the rotating token been sent twice, the server would have ended the session.
        QCOMPARE(postTelemetry(session.client), 202);
        // A further explicit refresh still succeeds, so the rotating refresh token was used only
        // once.
        QVERIFY(blockingWait(session.session.refresh()));
    }

    // The session ended on the server while the program runs: the renewal after the next
    // request's 401 is refused, and the user is signed out at once with the server's reason;
    // the remembered name stays for the login screen.
    void sessionEndedOnTheServerSignsOut_data()
    {
        // change names which server-side action ends the session; message is the reason the
        // session is expected to show.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::addRow("user disabled")
            << u"disable"_s << u"Hesabınız devre dışı bırakıldı. Yöneticinize başvurun."_s;
        QTest::addRow("sessions ended")
            << u"revoke"_s
            << u"Oturumunuz yönetici tarafından kapatıldı. Lütfen yeniden giriş yapın."_s;
        QTest::addRow("password reset")
            << u"password"_s
            << u"Şifreniz değiştirildiği için oturumunuz kapatıldı. Lütfen yeniden giriş yapın."_s;
    }

    void sessionEndedOnTheServerSignsOut()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        QVERIFY(m_server->addUser(u"ayse"_s, u"parola"_s));
        MemorySecureStore store;
        Session session(m_server->origin(), &m_network, &store);
        QCOMPARE(blockingWait(session.session.login(u"ayse"_s, u"parola"_s, true)),
                 AuthResult::success);
        QCOMPARE(postTelemetry(session.client), 202);
        QSignalSpy changes(&session.session, &SessionController::stateChanged);

        // Applies the chosen change on the server while the client still holds a valid refresh
        // token.
        QVERIFY(change == u"disable"_s  ? m_server->setActive(u"ayse"_s, false)
                : change == u"revoke"_s ? m_server->revokeSessions(u"ayse"_s)
                                        : m_server->setPassword(u"ayse"_s, u"yeni"_s));
        // This 401 starts a renewal, which the server refuses, and that refusal signs the user
        // out.
        QCOMPARE(postTelemetry(session.client), 401);

        // The refused renewal causes exactly one stateChanged, with the server's reason kept as
        // errorMessage.
        QCOMPARE(changes.size(), 1);
        QVERIFY(!session.session.isSignedIn());
        QCOMPARE(session.session.errorMessage(), message);
        QVERIFY(!session.client.accessToken());
        QVERIFY(!stored(store, SessionController::refreshTokenKey));
        QCOMPARE(stored(store, SessionController::rememberedUsernameKey), std::optional(u"ayse"_s));
        // Signed out for good: a request now goes without a token and starts no renewal.
        QCOMPARE(postTelemetry(session.client), 401);
        // The second 401 caused no further state change, since no token or renewal remained.
        QCOMPARE(changes.size(), 1);
    }

    // A renewal that gets no answer about the session (the backend unreachable, or a 5xx
    // from it or a proxy before it) changes nothing: still signed in, the token kept for the
    // next attempt, no message.
    void renewalWithoutAnAnswerKeepsTheSession_data()
    {
        // 0 means the backend is destroyed before the renewal; any other value is the status the
        // refresh endpoint returns.
        QTest::addColumn<int>("refreshStatus");  // 0: the backend is down
        QTest::addRow("backend down") << 0;
        QTest::addRow("502 from a proxy") << 502;
        QTest::addRow("503") << 503;
    }

    void renewalWithoutAnAnswerKeepsTheSession()
    {
        QFETCH(int, refreshStatus);
        auto backend = std::make_unique<RecordingHttpServer>();
        // The refresh endpoint answers with refreshStatus and an HTML body. Every other request,
        // the sign-in included, gets a fixed successful answer with access token a and refresh
        // token r.
        backend->setHandler([&](const RecordedHttpRequest &request) {
            if (request.target.endsWith("auth/refresh"))
                return answer(refreshStatus, "text/html", "<html>Bad Gateway</html>");
            return answer(200, "application/json",
                          R"({"accessToken":"a","refreshToken":"r","user":)"
                          R"({"id":"1","username":"ayse","role":"user"}})");
        });
        MemorySecureStore store;
        Session session(backend->url(u""_s), &m_network, &store);
        QCOMPARE(blockingWait(session.session.login(u"ayse"_s, u"parola"_s, false)),
                 AuthResult::success);
        QSignalSpy changes(&session.session, &SessionController::stateChanged);
        // Destroying the recording server makes the renewal unreachable. The handler's status 0 is
        // never sent.
        if (refreshStatus == 0)
            backend.reset();

        // The renewal reports failure, yet nothing about the session changes.
        QVERIFY(!blockingWait(session.session.refresh()));
        QVERIFY(session.session.isSignedIn());
        QCOMPARE(session.session.errorMessage(), QString());
        QVERIFY(changes.isEmpty());
        // Both tokens are still the ones from the sign-in, ready for the next attempt.
        QCOMPARE(session.client.accessToken(), std::optional(u"a"_s));
        QCOMPARE(stored(store, SessionController::refreshTokenKey), std::optional(u"r"_s));
    }

    void signOutWithTheBackendDown()
    {
        MemorySecureStore store;
        Session session(m_server->origin(), &m_network, &store);
        QCOMPARE(blockingWait(session.session.login(u"admin"_s, u"kumru"_s, false)),
                 AuthResult::success);
        // Stopping the server makes the sign-out request fail.
        m_server->stop();

        // Sign-out still completes without failure and clears the access token and the stored
        // refresh token locally.
        QVERIFY(awaitFailure(session.session.logout()).isEmpty());
        QVERIFY(!session.session.isSignedIn());
        QVERIFY(!session.client.accessToken());
        QVERIFY(!stored(store, SessionController::refreshTokenKey));
    }

    void deviceIdIsStable()
    {
        MemorySecureStore store;
        // Two Sessions over one store, standing for two runs of the program.
        Session first(m_server->origin(), &m_network, &store);
        Session second(m_server->origin(), &m_network, &store);
        const QString id = first.session.deviceId();
        // The id is 32 lowercase hex digits and stays the same on repeated calls.
        QVERIFY(QRegularExpression(u"^[0-9a-f]{32}$"_s).match(id).hasMatch());
        QCOMPARE(first.session.deviceId(), id);
        // Another run on the same machine: the machine's id and name give the same identifier.
        QCOMPARE(second.session.deviceId(), id);
        // The device label begins with the platform name, so this check expects the tests to run
        // on Windows.
        QVERIFY(SessionController::deviceLabel().startsWith(u"Windows — "_s));
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
