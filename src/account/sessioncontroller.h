// Knows who is signed in. Signs in against the backend, restores the previous session at
// start-up from the refresh token in the secure store, renews the session when the backend
// client meets a 401, signs out, remembers the last user name on request, and derives the
// device identity that sign-in and telemetry send. Notifies after every change of state.
#pragma once

#include "sessionstate.h"
#include "useraccount.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

Q_MOC_INCLUDE("useraccount.h")

class BackendClient;
class QJsonObject;
class SecureStore;
struct BackendResponse;

class SessionController final : public QObject
{
    Q_OBJECT
    // The type is this module's; Zemvista.Services hands out the program's one instance.
    QML_ANONYMOUS
    Q_DISABLE_COPY_MOVE(SessionController)
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY stateChanged)
    // The signed-in user; an empty account while nobody is signed in.
    Q_PROPERTY(UserAccount user READ currentUser NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    // The signed-in user's password must be changed before anything else.
    Q_PROPERTY(bool mustChangePassword READ mustChangePassword NOTIFY stateChanged)
    Q_PROPERTY(int passwordMinLength READ passwordMinLength NOTIFY stateChanged)
    Q_PROPERTY(QString passwordRules READ passwordRulesText NOTIFY stateChanged)

public:
    static inline const QString refreshTokenKey = QStringLiteral("zvk_refresh_token");
    static inline const QString rememberedUsernameKey = QStringLiteral("zvk_remember_username");
    static inline const QString networkErrorMessage =
        QStringLiteral("Sunucuya bağlanılamadı. İnternet bağlantınızı kontrol edin.");
    static inline const QString passwordPath = QStringLiteral("auth/password");
    // A refused change whose answer says nothing readable.
    static inline const QString passwordChangeFailedMessage =
        QStringLiteral("Şifre değiştirilemedi.");
    // Shown on the login screen when the backend refused a renewal without saying why.
    static inline const QString sessionEndedMessage =
        QStringLiteral("Oturumunuz sona erdi. Lütfen yeniden giriş yapın.");

    // Registers refresh() as the client's renewal. Both collaborators outlive the controller.
    SessionController(BackendClient *client, SecureStore *store, QObject *parent = nullptr);

    [[nodiscard]] const SessionState &state() const { return m_state; }
    [[nodiscard]] bool isSignedIn() const { return m_state.user.has_value(); }
    [[nodiscard]] UserAccount currentUser() const { return m_state.user.value_or(UserAccount()); }
    [[nodiscard]] QString errorMessage() const { return m_state.errorMessage.value_or(QString()); }
    [[nodiscard]] bool mustChangePassword() const { return m_state.mustChangePassword; }
    [[nodiscard]] const PasswordRules &passwordRules() const { return m_passwordRules; }
    [[nodiscard]] int passwordMinLength() const { return m_passwordRules.minLength; }
    [[nodiscard]] QString passwordRulesText() const { return m_passwordRules.text; }

    // Start-up's session step: every failure ends signed out without a message. Never throws.
    [[nodiscard]] QCoro::Task<> restoreSession();
    // Renews the session with the stored refresh token; true when it was renewed. When the
    // backend refuses it (any 4xx: the session has ended there, disabled, revoked, or a new
    // password), a signed-in user is signed out at once with the backend's message, or
    // sessionEndedMessage. A transport failure or a 5xx (a proxy's, the database's) changes
    // nothing: the token stays for the next attempt. Throws only when the store cannot be
    // read (or the refused token cannot be deleted).
    [[nodiscard]] QCoro::Task<bool> refresh();
    // username as typed (sent trimmed), password exactly as typed.
    [[nodiscard]] QCoro::Task<AuthResult> login(QString username, QString password, bool remember);
    // Always ends signed out; the backend's answer and every failure are ignored.
    QCoro::Task<> logout();
    // For the account menu: signs out without waiting.
    Q_INVOKABLE void signOut();
    // The signed-in user's own password ("auth/password"). On success the session stays and
    // the password no longer has to be changed; otherwise the backend's message, or the
    // connection message. Never throws.
    [[nodiscard]] QCoro::Task<PasswordChangeResult> changePassword(QString current, QString fresh);
    [[nodiscard]] QCoro::Task<std::optional<QString>> readRememberedUsername();
    // What a refused renewal's body says to the user: its "message", or sessionEndedMessage.
    [[nodiscard]] static QString sessionEndedFromBody(const QString &body);

    // 32 lower-case hexadecimal characters, the same for the whole run.
    [[nodiscard]] QString deviceId();
    [[nodiscard]] static QString deviceLabel();

Q_SIGNALS:
    void stateChanged();

private:
    // Checks the whole answer before changing anything; throws when a rule is broken.
    [[nodiscard]] QCoro::Task<> applyAuthAnswer(const BackendResponse &response);
    void setState(SessionState state);

    BackendClient *const m_client;
    SecureStore *const m_store;
    SessionState m_state;
    PasswordRules m_passwordRules;
    std::optional<QString> m_deviceId;
};
