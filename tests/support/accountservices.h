// The program's account services against a real zemvista-server on loopback, created as
// main() creates them and handed to QML the same way: for tests that load the program's
// screens, which show the login screen until someone signs in. The session is kept in memory.
#pragma once

#include <backendclient.h>
#include <memorysecurestore.h>
#include <serverfixture.h>
#include <sessioncontroller.h>
#include <telemetry.h>

#include <QString>

#include <memory>

class QNetworkAccessManager;

class AccountServices final
{
    Q_DISABLE_COPY_MOVE(AccountServices)

public:
    explicit AccountServices(QNetworkAccessManager *network);
    ~AccountServices();

    // Starts the server and creates the services on it; false with errorString() set.
    [[nodiscard]] bool start();
    [[nodiscard]] QString errorString() const { return m_server.errorString(); }

    // Signs in through the session controller, as the login screen does.
    [[nodiscard]] bool signIn(const QString &username = QStringLiteral("admin"),
                              const QString &password = QStringLiteral("kumru"));

    [[nodiscard]] ServerFixture &server() { return m_server; }
    [[nodiscard]] BackendClient &client() { return *m_client; }
    [[nodiscard]] MemorySecureStore &store() { return m_store; }
    [[nodiscard]] SessionController &session() { return *m_session; }
    [[nodiscard]] Telemetry &telemetry() { return *m_telemetry; }

private:
    QNetworkAccessManager *const m_network;
    ServerFixture m_server;
    MemorySecureStore m_store;
    std::unique_ptr<BackendClient> m_client;
    std::unique_ptr<SessionController> m_session;
    std::unique_ptr<Telemetry> m_telemetry;
};
