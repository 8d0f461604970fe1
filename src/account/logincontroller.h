// The login screen's state and its one action: the two fields, the remember and visibility
// switches, the validation messages, and the sign-in attempt (one at a time) whose failure
// becomes the error text. On success the sign-in gate replaces the screen.
#pragma once

#include "sessioncontroller.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class LoginController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SessionController *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY changed)
    Q_PROPERTY(bool obscurePassword READ obscurePassword WRITE setObscurePassword NOTIFY changed)
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)

public:
    static inline const QString usernameRequired = QStringLiteral("Kullanıcı adı gerekli");
    static inline const QString passwordRequired = QStringLiteral("Şifre gerekli");

    explicit LoginController(QObject *parent = nullptr);

    [[nodiscard]] SessionController *session() const { return m_session; }
    void setSession(SessionController *session);

    [[nodiscard]] QString username() const { return m_username; }
    void setUsername(const QString &username);
    [[nodiscard]] QString password() const { return m_password; }
    void setPassword(const QString &password);
    [[nodiscard]] bool remember() const { return m_remember; }
    void setRemember(bool remember);
    [[nodiscard]] bool obscurePassword() const { return m_obscurePassword; }
    void setObscurePassword(bool obscure);
    [[nodiscard]] bool isBusy() const { return m_busy; }
    [[nodiscard]] QString errorText() const { return m_errorText.value_or(QString()); }
    [[nodiscard]] bool hasError() const { return m_errorText.has_value(); }
    // Set when a sign-in is requested, not while typing; empty when the field passed.
    [[nodiscard]] QString usernameError() const { return m_usernameError; }
    [[nodiscard]] QString passwordError() const { return m_passwordError; }

    // Puts the remembered user name into the field once it has been read.
    Q_INVOKABLE void loadRememberedUsername();
    QCoro::Task<> fillRememberedUsername();
    Q_INVOKABLE void togglePasswordVisibility() { setObscurePassword(!m_obscurePassword); }
    // Validates both fields and, when they pass and no attempt is running, signs in.
    Q_INVOKABLE void submitLogin();
    QCoro::Task<> signIn();

Q_SIGNALS:
    void sessionChanged();
    void usernameChanged();
    void passwordChanged();
    void changed();

private:
    [[nodiscard]] bool validate();

    QPointer<SessionController> m_session;
    QString m_username;
    QString m_password;
    bool m_remember = true;
    bool m_obscurePassword = true;
    bool m_busy = false;
    std::optional<QString> m_errorText;
    QString m_usernameError;
    QString m_passwordError;
};
