#include "sessioncontroller.h"

#include "accountlog.h"
#include "backendclient.h"
#include "deviceidentity.h"
#include "loginrefusal.h"
#include "securestore.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <exception>
#include <stdexcept>

namespace {

// An answer of 200 that the program cannot use.
class UnusableAnswer final : public std::runtime_error
{
public:
    explicit UnusableAnswer(const char *what) : std::runtime_error(what) {}
};

QJsonObject jsonObjectOf(const BackendResponse &response)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(response.text().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw UnusableAnswer("the answer is not a JSON object");
    return document.object();
}

}  // namespace

SessionController::SessionController(BackendClient *client, SecureStore *store, QObject *parent)
    : QObject(parent), m_client(client), m_store(store)
{
    m_client->setOnUnauthorized([this] { return refresh(); });
}

QCoro::Task<> SessionController::restoreSession()
{
    bool renewed = false;
    try {
        renewed = co_await refresh();
    } catch (const std::exception &error) {
        qCInfo(lcAccount).noquote() << "[Session] restore failed:" << error.what();
    }
    if (!renewed)
        m_state = {};
    Q_EMIT stateChanged();
}

QCoro::Task<bool> SessionController::refresh()
{
    const std::optional<QString> token = co_await m_store->read(refreshTokenKey);
    if (!token)
        co_return false;
    std::optional<QString> refusal;
    try {
        JsonFields body{{QStringLiteral("refreshToken"), *token}};
        const BackendResponse response =
            co_await m_client->post(BackendClient::refreshPath, std::move(body));
        if (response.statusCode == 200) {
            co_await applyAuthAnswer(response);
            co_return true;
        }
        if (response.statusCode >= 500) {
            // Not an answer about the session: the backend or a proxy before it is in trouble.
            qCInfo(lcAccount).noquote() << "[Session] renewal failed with" << response.statusCode;
            co_return false;
        }
        qCInfo(lcAccount).noquote() << "[Session] renewal refused with" << response.statusCode;
        refusal = sessionEndedFromBody(response.text());
    } catch (const std::exception &error) {
        // The token stays: the backend may be back at the next attempt.
        qCInfo(lcAccount).noquote() << "[Session] renewal failed:" << error.what();
    }
    if (!refusal)
        co_return false;
    co_await m_store->remove(refreshTokenKey);
    // The session has ended on the server: nothing this program sends counts any more, so
    // the user is told now rather than at the next start.
    if (isSignedIn()) {
        m_client->setAccessToken(std::nullopt);
        setState({std::nullopt, *refusal});
    }
    co_return false;
}

QString SessionController::sessionEndedFromBody(const QString &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    const QJsonValue message = document.object().value(QLatin1String("message"));
    if (message.isString() && !message.toString().trimmed().isEmpty())
        return message.toString();
    return sessionEndedMessage;
}

QCoro::Task<AuthResult> SessionController::login(QString username, QString password, bool remember)
{
    const QString id = deviceId();
    const QString label = deviceLabel();
    const QString name = username.trimmed();
    JsonFields body{{QStringLiteral("username"), name},
                    {QStringLiteral("password"), password},
                    {QStringLiteral("deviceId"), id},
                    {QStringLiteral("deviceLabel"), label}};
    LoginRefusal refusal;
    try {
        const BackendResponse response =
            co_await m_client->post(QStringLiteral("auth/login"), std::move(body));
        if (response.statusCode == 200) {
            co_await applyAuthAnswer(response);
            if (remember)
                co_await m_store->write(rememberedUsernameKey, name);
            co_return AuthResult::success;
        }
        refusal = loginErrorFromBody(response.text());
    } catch (const std::exception &error) {
        qCInfo(lcAccount).noquote() << "[Session] sign-in failed:" << error.what();
        setState({std::nullopt, networkErrorMessage});
        co_return AuthResult::networkError;
    }
    setState({std::nullopt, refusal.message});
    co_return refusal.result;
}

QCoro::Task<> SessionController::logout()
{
    std::optional<QString> token;
    try {
        token = co_await m_store->read(refreshTokenKey);
    } catch (const std::exception &) {
        // Logged by the store; the local sign-out happens all the same.
    }
    if (token) {
        try {
            // Sent while the access token is still set, so it carries the Authorization header.
            JsonFields body{{QStringLiteral("refreshToken"), *token}};
            const BackendResponse ignored =
                co_await m_client->post(QStringLiteral("auth/logout"), std::move(body));
            Q_UNUSED(ignored)
        } catch (const std::exception &error) {
            qCInfo(lcAccount).noquote() << "[Session] sign-out request failed:" << error.what();
        }
    }
    try {
        co_await m_store->remove(refreshTokenKey);
    } catch (const std::exception &) {
        // Logged by the store. The user asked to leave: the screen must not stay signed in.
    }
    m_client->setAccessToken(std::nullopt);
    setState({});
}

void SessionController::signOut()
{
    logout();
}

QCoro::Task<PasswordChangeResult> SessionController::changePassword(QString current, QString fresh)
{
    JsonFields body{{QStringLiteral("currentPassword"), current},
                    {QStringLiteral("newPassword"), fresh}};
    PasswordChangeResult result;
    try {
        const BackendResponse response = co_await m_client->post(passwordPath, std::move(body));
        if (response.statusCode == 200) {
            result.changed = true;
            if (m_state.user && m_state.mustChangePassword) {
                SessionState state = m_state;
                state.mustChangePassword = false;
                setState(std::move(state));
            }
            co_return result;
        }
        const QJsonValue message =
            QJsonDocument::fromJson(response.text().toUtf8()).object().value(u"message");
        result.message = message.isString() && !message.toString().trimmed().isEmpty()
                             ? message.toString()
                             : passwordChangeFailedMessage;
    } catch (const std::exception &error) {
        qCInfo(lcAccount).noquote() << "[Session] password change failed:" << error.what();
        result.message = networkErrorMessage;
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> SessionController::readRememberedUsername()
{
    std::optional<QString> name = co_await m_store->read(rememberedUsernameKey);
    co_return name;
}

QString SessionController::deviceId()
{
    if (!m_deviceId) {
        m_deviceId = DeviceIdentity::digest(DeviceIdentity::rawIdentifier(
            DeviceIdentity::machineId(), DeviceIdentity::computerName(),
            QDateTime::currentMSecsSinceEpoch()));
    }
    return *m_deviceId;
}

QString SessionController::deviceLabel()
{
    return DeviceIdentity::label(DeviceIdentity::computerName());
}

QCoro::Task<> SessionController::applyAuthAnswer(const BackendResponse &response)
{
    const QJsonObject answer = jsonObjectOf(response);
    const QJsonValue accessToken = answer.value(QLatin1String("accessToken"));
    const QJsonValue refreshToken = answer.value(QLatin1String("refreshToken"));
    const QJsonValue user = answer.value(QLatin1String("user"));
    if (!accessToken.isString() || !refreshToken.isString() || !user.isObject())
        throw UnusableAnswer("the answer lacks a token or the user");
    std::optional<UserAccount> account = UserAccount::fromJson(user.toObject());
    if (!account)
        throw UnusableAnswer("the answer's user breaks a rule");

    // Both are newer than the rest of the answer: a backend without them asks for nothing.
    const bool mustChange = answer.value(QLatin1String("mustChangePassword")).toBool(false);
    PasswordRules rules;
    const QJsonObject given = answer.value(QLatin1String("passwordRules")).toObject();
    rules.minLength = qBound(1, given.value(QLatin1String("minLength")).toInt(1), 1024);
    rules.maxLength =
        qBound(rules.minLength, given.value(QLatin1String("maxLength")).toInt(1024), 1 << 20);
    rules.text = given.value(QLatin1String("text")).toString();

    m_client->setAccessToken(accessToken.toString());
    co_await m_store->write(refreshTokenKey, refreshToken.toString());
    m_passwordRules = rules;
    setState({std::move(account), std::nullopt, mustChange});
}

void SessionController::setState(SessionState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}
