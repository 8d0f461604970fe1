// A real zemvista-server for tests, in the test's own process: it listens on a free port of
// 127.0.0.1, keeps its data in a temporary folder (SQLite) or in a fresh database of the
// shared throwaway PostgreSQL cluster, and reads the time from a clock the test moves.
//
//   ServerFixture server;                        // SQLite; ServerFixture(Backend::Postgresql)
//   QVERIFY2(server.start(), qPrintable(server.errorString()));
//   QVERIFY(server.addUser(u"ayse"_qs, u"parola"_qs));     // role "user", active
//   const QString origin = server.origin();      // "http://127.0.0.1:PORT", a backendOrigin
//   server.clock().advance(std::chrono::minutes(16));      // access tokens have expired
//   QVERIFY(server.setActive(u"ayse"_qs, false));          // ends her sessions at once
//
// As in a fresh installation, the administrator "admin" exists with the password "kumru".
// Passwords are hashed at libsodium's cheapest cost and may be as short as one character, so
// tests can sign in often; everything else uses the service's defaults unless the settings
// given to the constructor say otherwise (see testSettings()).
//
// The server runs on the test's thread, so the test must let the event loop run while it waits
// for an answer (QSignalSpy::wait, QCoro::waitFor, QTRY_…): a blocking wait would stall it.
#pragma once

#include "manualclock.h"
#include "serversettings.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class ZemvistaServer;

class ServerFixture final
{
    Q_DISABLE_COPY_MOVE(ServerFixture)

public:
    enum class Backend { Sqlite, Postgresql };

    explicit ServerFixture(Backend backend = Backend::Sqlite);
    ServerFixture(Backend backend, ServerSettings settings);
    ~ServerFixture();

    // The backend named by the environment variable ZEMVISTA_TEST_DATABASE ("postgresql"), so
    // that one test program can run against both; SQLite when it is not set.
    [[nodiscard]] static Backend backendFromEnvironment();
    // The settings the fixture starts from: loopback port 0, cheap password hashes.
    [[nodiscard]] static ServerSettings testSettings();

    // Starts the server (again, after stop(), on the same data). False with errorString() set
    // on failure; for Backend::Postgresql also when PostgreSQL is not installed, which
    // postgresqlMissing() then tells, so a test can skip.
    [[nodiscard]] bool start();
    // Lets requests in flight finish, then closes the server and the database.
    void stop();
    [[nodiscard]] QString errorString() const { return m_error; }
    [[nodiscard]] bool postgresqlMissing() const { return m_postgresqlMissing; }

    [[nodiscard]] QString origin() const;
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] ManualClock &clock() { return m_clock; }
    [[nodiscard]] ZemvistaServer &server() { return *m_server; }
    [[nodiscard]] const ServerSettings &settings() const { return m_settings; }
    // The data folder, and the database URL ("" for the SQLite file in the data folder), for
    // running the zemvista-server program on the same data.
    [[nodiscard]] QString dataDir() const { return m_settings.dataDir; }
    [[nodiscard]] QString databaseUrl() const { return m_settings.databaseUrl; }

    // Account changes through the service's own rules, as the admin tool makes them.
    [[nodiscard]] bool addUser(const QString &username, const QString &password,
                               const QString &role = QStringLiteral("user"),
                               const QString &displayName = {}, const QString &email = {});
    [[nodiscard]] bool setPassword(const QString &username, const QString &password);
    [[nodiscard]] bool setActive(const QString &username, bool active);
    [[nodiscard]] bool revokeSessions(const QString &username);
    [[nodiscard]] bool unlock(const QString &username);

    // Runs one statement on the database through a connection of the test's own (also while
    // the server is stopped): to set up data the service itself would refuse.
    [[nodiscard]] bool execute(const QString &sql);

private:
    bool prepareDatabase();

    Backend m_backend;
    ServerSettings m_settings;
    ManualClock m_clock;
    QTemporaryDir m_dataDir;
    std::unique_ptr<ZemvistaServer> m_server;
    QString m_error;
    bool m_postgresqlMissing = false;
};
