#include "logincontroller.h"

#include "accountlog.h"
#include "sessioncontroller.h"

#include <exception>

LoginController::LoginController(QObject *parent) : QObject(parent) {}

void LoginController::setSession(SessionController *session)
{
    if (session == m_session)
        return;
    m_session = session;
    Q_EMIT sessionChanged();
    // A screen that opens on a message (the session ended on the server) says why at once.
    if (m_session && !m_session->isSignedIn() && !m_session->errorMessage().isEmpty()) {
        m_errorText = m_session->errorMessage();
        Q_EMIT changed();
    }
}

void LoginController::setUsername(const QString &username)
{
    if (username == m_username)
        return;
    m_username = username;
    Q_EMIT usernameChanged();
}

void LoginController::setPassword(const QString &password)
{
    if (password == m_password)
        return;
    m_password = password;
    Q_EMIT passwordChanged();
}

void LoginController::setRemember(bool remember)
{
    if (remember == m_remember)
        return;
    m_remember = remember;
    Q_EMIT changed();
}

void LoginController::setObscurePassword(bool obscure)
{
    if (obscure == m_obscurePassword)
        return;
    m_obscurePassword = obscure;
    Q_EMIT changed();
}

void LoginController::loadRememberedUsername()
{
    fillRememberedUsername();
}

QCoro::Task<> LoginController::fillRememberedUsername()
{
    if (!m_session)
        co_return;
    QPointer<LoginController> self(this);
    std::optional<QString> name;
    try {
        name = co_await m_session->readRememberedUsername();
    } catch (const std::exception &error) {
        qCInfo(lcAccount).noquote() << "[Login] remembered user name unreadable:" << error.what();
    }
    if (self && name)
        setUsername(*name);
}

void LoginController::submitLogin()
{
    signIn();
}

QCoro::Task<> LoginController::signIn()
{
    if (!validate() || m_busy || !m_session)
        co_return;
    m_busy = true;
    m_errorText.reset();
    Q_EMIT changed();
    // Desktop platforms have no haptic feedback to request here.

    QPointer<LoginController> self(this);
    QPointer<SessionController> session = m_session;
    const AuthResult result = co_await session->login(m_username, m_password, m_remember);
    // On success the gate has already replaced the screen.
    if (!self)
        co_return;
    m_busy = false;
    if (result != AuthResult::success)
        m_errorText = session ? session->errorMessage() : SessionController::networkErrorMessage;
    Q_EMIT changed();
}

bool LoginController::validate()
{
    m_usernameError = m_username.trimmed().isEmpty() ? usernameRequired : QString();
    // A password of blanks is a password.
    m_passwordError = m_password.isEmpty() ? passwordRequired : QString();
    Q_EMIT changed();
    return m_usernameError.isEmpty() && m_passwordError.isEmpty();
}
