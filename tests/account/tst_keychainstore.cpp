// The desktop's secure store for real: GNOME Keyring's Secret Service in a private session
// bus (the test runs under scripts/with-keyring.sh), and a machine without one, where signing
// in fails rather than keeping the token anywhere else.
#include <awaittask.h>
#include <backendclient.h>
#include <keychainstore.h>
#include <serverfixture.h>
#include <sessioncontroller.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

class TestKeychainStore : public QObject
{
    Q_OBJECT

    // A service name of its own, so that runs never see each other's entries.
    const QString m_service =
        u"Zemvista test "_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    KeychainStore m_store{m_service};

private Q_SLOTS:
    void writesReadsReplacesAndDeletes()
    {
        const QString key = u"zvk_refresh_token"_s;
        QCOMPARE(blockingWait(m_store.read(key)), std::optional<QString>());

        QVERIFY(awaitFailure(m_store.write(key, u"ilk-değer"_s)).isEmpty());
        QCOMPARE(blockingWait(m_store.read(key)), std::optional<QString>(u"ilk-değer"_s));
        QVERIFY(awaitFailure(m_store.write(key, u"ikinci"_s)).isEmpty());
        QCOMPARE(blockingWait(m_store.read(key)), std::optional<QString>(u"ikinci"_s));

        // Another key of the same service is another entry.
        QVERIFY(awaitFailure(m_store.write(u"zvk_remember_username"_s, u"ayşe"_s)).isEmpty());
        QCOMPARE(blockingWait(m_store.read(key)), std::optional<QString>(u"ikinci"_s));

        QVERIFY(awaitFailure(m_store.remove(key)).isEmpty());
        QCOMPARE(blockingWait(m_store.read(key)), std::optional<QString>());
        QCOMPARE(blockingWait(m_store.read(u"zvk_remember_username"_s)),
                 std::optional<QString>(u"ayşe"_s));
        // Deleting what is not there is not a failure.
        QVERIFY(awaitFailure(m_store.remove(key)).isEmpty());
        QVERIFY(awaitFailure(m_store.remove(u"zvk_remember_username"_s)).isEmpty());
    }

    // A restart of the program: a new store object, the token from the keyring renews the
    // session without typing; after a sign-out the remembered name is all that is left.
    void sessionSurvivesARestart()
    {
        if (qEnvironmentVariable("ZEMVISTA_EXPECT_NO_SECRET_SERVICE") == u"1"_s)
            QSKIP("needs a Secret Service");
        ServerFixture server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QNetworkAccessManager network;
        {
            KeychainStore store(m_service);
            BackendClient client(server.origin(), &network);
            SessionController session(&client, &store);
            QCOMPARE(blockingWait(session.login(u"admin"_s, u"kumru"_s, true)),
                     AuthResult::success);
        }
        KeychainStore store(m_service);
        BackendClient client(server.origin(), &network);
        SessionController session(&client, &store);
        QVERIFY(awaitFailure(session.restoreSession()).isEmpty());
        QVERIFY(session.isSignedIn());
        QVERIFY(awaitFailure(session.logout()).isEmpty());
        QCOMPARE(blockingWait(store.read(SessionController::refreshTokenKey)),
                 std::optional<QString>());
        QCOMPARE(blockingWait(session.readRememberedUsername()),
                 std::optional<QString>(u"admin"_s));
        QVERIFY(awaitFailure(store.remove(SessionController::rememberedUsernameKey)).isEmpty());
    }

    void withoutASecretServiceSignInFails()
    {
        if (qEnvironmentVariable("ZEMVISTA_EXPECT_NO_SECRET_SERVICE") != u"1"_s)
            QSKIP("needs a machine without a Secret Service");
        ServerFixture server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QNetworkAccessManager network;
        BackendClient client(server.origin(), &network);
        SessionController session(&client, &m_store);
        QCOMPARE(blockingWait(session.login(u"admin"_s, u"kumru"_s, true)),
                 AuthResult::networkError);
        QVERIFY(!session.isSignedIn());
        QCOMPARE(session.errorMessage(), SessionController::networkErrorMessage);
        // And a start-up without a readable store is a signed-out start.
        QVERIFY(awaitFailure(session.restoreSession()).isEmpty());
        QVERIFY(!session.isSignedIn());
    }

    // Run on its own without a session bus: nothing may fall back to a plain file.
    void withoutASecretServiceEveryOperationFails()
    {
        if (qEnvironmentVariable("ZEMVISTA_EXPECT_NO_SECRET_SERVICE") != u"1"_s)
            QSKIP("needs a machine without a Secret Service");
        const QString key = u"zvk_refresh_token"_s;
        QVERIFY(!awaitFailure(m_store.write(key, u"x"_s)).isEmpty());
        QVERIFY(!awaitTask(m_store.read(key)).error.isEmpty());
        // Where the keychain library's plain-text fallback would have written the entry.
        QSettings fallback(m_service);
        QVERIFY(fallback.allKeys().isEmpty());
        QVERIFY(!QFile::exists(fallback.fileName()));
    }
};

QTEST_GUILESS_MAIN(TestKeychainStore)
#include "tst_keychainstore.moc"
