// Sign-in, session renewal and sign-out for the program, and sign-in to the admin panel.
//
// A sign-in opens a session and hands out an access token (short-lived) and a refresh token.
// Every renewal marks the refresh token used and hands out a new pair; presenting a used
// refresh token again ends the whole session, since one of the two holders is not its owner.
// Ending a session (sign-out, replay, disabling the user, an administrator's revoke) makes its
// access tokens useless at once: every request looks its token up.
//
// Failed sign-ins are counted per user name, per client address and per name from one address,
// inside a window shared through the database. Beyond the limits sign-in is refused without
// checking the password: an address that failed too often is refused for every name, and a
// name that failed too often is refused to the addresses that took part in it, while an address
// that has not failed against it still has its password checked. So nobody can keep another
// person's account locked from elsewhere; an administrator can lift a lock at any time.
//
// A password that must still be changed (the first administrator's initial one) is accepted
// only from a client on this machine (loopback, after trusted proxies are resolved).
#pragma once

#include "clock.h"
#include "records.h"

#include <QCoro/QCoroTask>

#include <optional>

class Database;
class PasswordHasher;
class Store;

struct AuthPolicy
{
    qint64 accessTokenTtlMs = 0;
    qint64 refreshTokenTtlMs = 0;
    int failuresPerName = 0;
    int failuresPerAddress = 0;
    qint64 failureWindowMs = 0;
    qint64 panelSessionTtlMs = 0;
};

struct SignInRequest
{
    QString username;
    QString password;
    QString deviceId;
    QString deviceLabel;
    QString clientAddress;
};

struct SessionGrant
{
    QString accessToken;
    QString refreshToken;
    UserRecord user;
    qint64 sessionId = 0;
};

enum class AuthRefusal {
    None,
    InvalidCredentials,
    Inactive,
    RateLimited,
    InvalidToken,
    NotAdmin,
    Busy,          // every place among the password checks is taken; retry shortly
    LoopbackOnly,  // the password is the initial one: only from this machine
};

struct AuthOutcome
{
    std::optional<SessionGrant> grant;
    AuthRefusal refusal = AuthRefusal::None;
    qint64 retryAfterSeconds = 0;  // with RateLimited and Busy
    // With a refused renewal: why the session ended, for the user ("disabled",
    // "password_changed", "admin", "expired"); empty when that is not for them to know.
    QString sessionEnd;
};

struct PanelSignIn
{
    QString cookieToken;  // empty when refused
    UserRecord user;
    AuthRefusal refusal = AuthRefusal::None;
    qint64 retryAfterSeconds = 0;
};

class AuthService final
{
    Q_DISABLE_COPY_MOVE(AuthService)

public:
    AuthService(Database &database, PasswordHasher &hasher, const Clock &clock, AuthPolicy policy);

    [[nodiscard]] const AuthPolicy &policy() const { return m_policy; }

    [[nodiscard]] QCoro::Task<AuthOutcome> login(SignInRequest request);
    [[nodiscard]] QCoro::Task<AuthOutcome> refresh(QString refreshToken, QString clientAddress);
    // Ends the session of either token; unknown or ended sessions are no error.
    [[nodiscard]] QCoro::Task<> logout(QString refreshToken, QString accessToken,
                                       QString clientAddress);

    [[nodiscard]] QCoro::Task<PanelSignIn> panelSignIn(QString username, QString password,
                                                       QString clientAddress);
    [[nodiscard]] QCoro::Task<std::optional<PanelIdentity>> panelIdentity(QString cookieToken);
    [[nodiscard]] QCoro::Task<> panelSignOut(QString cookieToken, QString clientAddress);

    // The folded names that failed often enough to be refused to the addresses that failed.
    [[nodiscard]] QCoro::Task<QStringList> lockedNames();

private:
    struct Throttle
    {
        bool blocked = false;
        qint64 retryAfterSeconds = 0;
    };
    struct PasswordCheck
    {
        std::optional<UserRecord> user;  // set when the password matched
        AuthRefusal refusal = AuthRefusal::None;
        qint64 retryAfterSeconds = 0;
    };

    [[nodiscard]] Throttle throttle(Store &store, const QString &nameKey, const QString &address,
                                    qint64 now) const;
    static void countFailure(Store &store, const QString &nameKey, const QString &address,
                             qint64 at);
    // After a sign-in: the name's count and this address's failures against it.
    static void clearFailures(Store &store, const QString &nameKey, const QString &address);
    static void releaseFailure(Store &store, const QString &nameKey, const QString &address,
                               qint64 at);
    // The rate limits, then the password (or the dummy for an unknown name), then counting a
    // failure; logs each refusal with its reason under the given event prefix.
    [[nodiscard]] QCoro::Task<PasswordCheck> checkPassword(QString username, QString password,
                                                           QString clientAddress,
                                                           const char *prefix);

    Database &m_database;
    PasswordHasher &m_hasher;
    const Clock &m_clock;
    const AuthPolicy m_policy;
};
