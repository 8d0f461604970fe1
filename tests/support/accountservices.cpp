/*
 * Starts the server fixture, then builds the client, session controller and telemetry on it in
 * that order, since each takes the one before, and publishes the controller and telemetry through
 * the Foreign singletons for QML; signIn blocks on the controller's login coroutine.
 */
#include "accountservices.h"

#include "services/qmlsingletons.h"

#include <blockingwait.h>

#include <QCoro/QCoroTask>

AccountServices::AccountServices(QNetworkAccessManager *network) : m_network(network) {}

AccountServices::~AccountServices()
{
    // Each singleton is cleared only while it still points at this object's instance, so one
    // published by another AccountServices is left in place.
    if (SessionControllerForeign::instance == m_session.get())
        SessionControllerForeign::instance = nullptr;
    if (TelemetryForeign::instance == m_telemetry.get())
        TelemetryForeign::instance = nullptr;
}

bool AccountServices::start()
{
    if (!m_server.start() || !m_server.settleInitialPassword())
        return false;
    m_client = std::make_unique<BackendClient>(m_server.origin(), m_network);
    m_session = std::make_unique<SessionController>(m_client.get(), &m_store);
    m_telemetry = std::make_unique<Telemetry>(m_client.get(), m_session.get());
    SessionControllerForeign::instance = m_session.get();
    TelemetryForeign::instance = m_telemetry.get();
    return true;
}

bool AccountServices::signIn(const QString &username, const QString &password)
{
    return blockingWait(m_session->login(username, password, false)) == AuthResult::success;
}
