#include "passwordchangecontroller.h"

PasswordChangeController::PasswordChangeController(QObject *parent) : QObject(parent) {}

void PasswordChangeController::setSession(SessionController *session)
{
    if (session == m_session)
        return;
    m_session = session;
    Q_EMIT changed();
}

void PasswordChangeController::setCurrent(const QString &text)
{
    if (text == m_current)
        return;
    m_current = text;
    Q_EMIT changed();
}

void PasswordChangeController::setFresh(const QString &text)
{
    if (text == m_fresh)
        return;
    m_fresh = text;
    Q_EMIT changed();
}

void PasswordChangeController::setRepeat(const QString &text)
{
    if (text == m_repeat)
        return;
    m_repeat = text;
    Q_EMIT changed();
}

void PasswordChangeController::setObscure(bool obscure)
{
    if (obscure == m_obscure)
        return;
    m_obscure = obscure;
    Q_EMIT changed();
}

void PasswordChangeController::reset()
{
    m_current.clear();
    m_fresh.clear();
    m_repeat.clear();
    m_obscure = true;
    m_errorText.clear();
    m_currentError.clear();
    m_freshError.clear();
    m_repeatError.clear();
    Q_EMIT changed();
}

void PasswordChangeController::submit()
{
    change();
}

QCoro::Task<> PasswordChangeController::change()
{
    if (m_busy || !m_session || !validate())
        co_return;
    m_busy = true;
    m_errorText.clear();
    Q_EMIT changed();
    QPointer<PasswordChangeController> self(this);
    const PasswordChangeResult result = co_await m_session->changePassword(m_current, m_fresh);
    if (!self)
        co_return;
    m_busy = false;
    if (!result.changed) {
        m_errorText = result.message;
        Q_EMIT changed();
        co_return;
    }
    reset();
    Q_EMIT done();
}

bool PasswordChangeController::validate()
{
    const PasswordRules &rules = m_session->passwordRules();
    m_currentError = m_current.isEmpty() ? currentRequired : QString();
    if (m_fresh.size() < rules.minLength)
        m_freshError = QStringLiteral("Yeni şifre en az %1 karakter olmalı.").arg(rules.minLength);
    else if (m_fresh.size() > rules.maxLength)
        m_freshError =
            QStringLiteral("Yeni şifre en çok %1 karakter olabilir.").arg(rules.maxLength);
    else if (!m_current.isEmpty() && m_fresh == m_current)
        m_freshError = unchanged;
    else
        m_freshError.clear();
    m_repeatError = m_freshError.isEmpty() && m_repeat != m_fresh ? mismatch : QString();
    Q_EMIT changed();
    return m_currentError.isEmpty() && m_freshError.isEmpty() && m_repeatError.isEmpty();
}
