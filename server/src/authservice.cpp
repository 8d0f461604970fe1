#include "authservice.h"

#include "accountservice.h"
#include "clientaddress.h"
#include "crypto.h"
#include "database.h"
#include "passwordhasher.h"
#include "serverlog.h"

namespace {

// How long a sign-in turned away for want of a place among the password checks should wait.
constexpr qint64 busyRetrySeconds = 2;

qint64 secondsUntil(qint64 at, qint64 now)
{
    return qMax<qint64>(1, (at - now + 999) / 1000);
}

struct NewTokens
{
    QString accessToken = Crypto::randomToken();
    QString refreshToken = Crypto::randomToken();
    QString accessDigest = Crypto::digest(accessToken);
    QString refreshDigest = Crypto::digest(refreshToken);
};

}  // namespace

AuthService::AuthService(Database &database, PasswordHasher &hasher, const Clock &clock,
                         AuthPolicy policy)
    : m_database(database), m_hasher(hasher), m_clock(clock), m_policy(policy)
{
}

AuthService::Throttle AuthService::throttle(Store &store, const QString &nameKey,
                                            const QString &address, qint64 now) const
{
    const qint64 since = now - m_policy.failureWindowMs;
    Throttle result;
    const auto block = [&](const FailureCount &failures) {
        result.blocked = true;
        result.retryAfterSeconds =
            qMax(result.retryAfterSeconds,
                 secondsUntil(failures.oldestAt.value_or(now) + m_policy.failureWindowMs, now));
    };
    const FailureCount fromAddress = store.countFailures(FailureScope::address, address, since);
    if (fromAddress.count >= m_policy.failuresPerAddress)
        block(fromAddress);
    // A locked name still has its password checked for an address that has not failed against
    // it; the address's own failures lift when they leave the window.
    const FailureCount ofName = store.countFailures(FailureScope::name, nameKey, since);
    const FailureCount ofPair = store.countFailures(FailureScope::pair(address), nameKey, since);
    if (ofPair.count >= m_policy.failuresPerName ||
        (ofName.count >= m_policy.failuresPerName && ofPair.count > 0))
        block(ofPair);
    return result;
}

void AuthService::countFailure(Store &store, const QString &nameKey, const QString &address,
                               qint64 at)
{
    store.insertFailure(FailureScope::name, nameKey, at);
    store.insertFailure(FailureScope::pair(address), nameKey, at);
    store.insertFailure(FailureScope::address, address, at);
}

void AuthService::clearFailures(Store &store, const QString &nameKey, const QString &address)
{
    // The failures of other addresses stay: whoever made them is still refused.
    store.clearFailures(FailureScope::name, nameKey);
    store.clearFailures(FailureScope::pair(address), nameKey);
}

void AuthService::releaseFailure(Store &store, const QString &nameKey, const QString &address,
                                 qint64 at)
{
    store.releaseFailure(FailureScope::name, nameKey, at);
    store.releaseFailure(FailureScope::pair(address), nameKey, at);
    store.releaseFailure(FailureScope::address, address, at);
}

QCoro::Task<AuthService::PasswordCheck> AuthService::checkPassword(QString username,
                                                                   QString password,
                                                                   QString clientAddress,
                                                                   const char *prefix)
{
    PasswordCheck result;
    if (!AccountService::isPossibleUsername(username) ||
        password.size() > AccountService::maxPasswordLength) {
        // No account has such a name or password: refused without counting or storing it.
        LogLine(QByteArray(prefix).append(".refused").constData())
            .add("reason", u"malformed"_qs)
            .add("addr", clientAddress);
        result.refusal = AuthRefusal::InvalidCredentials;
        co_return result;
    }
    std::optional<PasswordHasher::Place> place = m_hasher.reserve();
    if (!place) {
        LogLine(QByteArray(prefix).append(".busy").constData()).add("addr", clientAddress);
        result.refusal = AuthRefusal::Busy;
        result.retryAfterSeconds = busyRetrySeconds;
        co_return result;
    }
    const QString key = AccountService::usernameKey(username);
    const qint64 now = m_clock.nowMs();
    auto job = m_database.run([this, key, clientAddress, now](Store &store) {
        // The attempt counts as failed from the start, in the same transaction as the check:
        // attempts sent side by side then meet the limit too. A right password takes it back.
        store.lockFailures();
        const Throttle limits = throttle(store, key, clientAddress, now);
        if (!limits.blocked)
            countFailure(store, key, clientAddress, now);
        return std::pair(limits, store.findUser(key));
    });
    const auto found = co_await std::move(job);
    const Throttle limits = found.first;
    const std::optional<UserRecord> &user = found.second;
    const QString loggedName = user ? user->username : u"?"_qs;
    if (limits.blocked) {
        LogLine(QByteArray(prefix).append(".throttled").constData())
            .add("user", loggedName)
            .add("addr", clientAddress)
            .add("retry_after", limits.retryAfterSeconds);
        result.refusal = AuthRefusal::RateLimited;
        result.retryAfterSeconds = limits.retryAfterSeconds;
        co_return result;
    }
    const QString storedHash = user ? user->passwordHash : QString();
    auto verification = m_hasher.verify(storedHash, password);
    const bool match = co_await std::move(verification);
    place.reset();
    if (!match) {
        LogLine(QByteArray(prefix).append(".refused").constData())
            .add("reason", user ? u"bad_password"_qs : u"unknown_user"_qs)
            .add("user", loggedName)
            .add("addr", clientAddress);
        result.refusal = AuthRefusal::InvalidCredentials;
        co_return result;
    }
    auto release = m_database.run([key, clientAddress, now](Store &store) {
        // Two releases side by side would otherwise pick the same one of equal rows.
        store.lockFailures();
        releaseFailure(store, key, clientAddress, now);
    });
    co_await std::move(release);
    if (!user->active) {
        LogLine(QByteArray(prefix).append(".refused").constData())
            .add("reason", u"inactive"_qs)
            .add("user", loggedName)
            .add("addr", clientAddress);
        result.refusal = AuthRefusal::Inactive;
        co_return result;
    }
    if (user->passwordState == PasswordState::Initial &&
        !ClientAddress::isLoopback(clientAddress)) {
        // Everybody may know the initial password: it is good only on this machine.
        LogLine(QByteArray(prefix).append(".refused").constData())
            .add("reason", u"initial_password_remote"_qs)
            .add("user", loggedName)
            .add("addr", clientAddress);
        result.refusal = AuthRefusal::LoopbackOnly;
        co_return result;
    }
    if (m_hasher.needsRehash(user->passwordHash)) {
        // The cost setting was raised since this hash was made: bring it up to date.
        auto hashing = m_hasher.hash(password);
        const QString hash = co_await std::move(hashing);
        const qint64 id = user->id;
        const PasswordState state = user->passwordState;
        const qint64 at = m_clock.nowMs();
        auto job = m_database.run(
            [id, hash, state, at](Store &store) { store.setPassword(id, hash, state, at); });
        co_await std::move(job);
    }
    result.user = user;
    co_return result;
}

QCoro::Task<AuthOutcome> AuthService::login(SignInRequest request)
{
    auto checking =
        checkPassword(request.username, request.password, request.clientAddress, "login");
    PasswordCheck check = co_await std::move(checking);
    AuthOutcome outcome;
    if (!check.user) {
        outcome.refusal = check.refusal;
        outcome.retryAfterSeconds = check.retryAfterSeconds;
        co_return outcome;
    }
    const UserRecord user = *check.user;
    const NewTokens tokens;
    const qint64 now = m_clock.nowMs();
    const AuthPolicy policy = m_policy;
    NewSession session;
    session.userId = user.id;
    session.deviceId = request.deviceId;
    session.deviceLabel = request.deviceLabel;
    session.clientAddress = request.clientAddress;
    session.createdAt = now;
    const QString key = AccountService::usernameKey(user.username);
    const QString address = request.clientAddress;
    auto job = m_database.run([session, tokens, policy, key, address, now](Store &store) {
        clearFailures(store, key, address);
        const qint64 id = store.insertSession(session);
        store.insertRefreshToken(tokens.refreshDigest, id, now, now + policy.refreshTokenTtlMs);
        store.insertAccessToken(tokens.accessDigest, id, now + policy.accessTokenTtlMs);
        return id;
    });
    const qint64 sessionId = co_await std::move(job);
    LogLine("login.ok")
        .add("user", user.username)
        .add("addr", request.clientAddress)
        .add("session", sessionId)
        .add("device", request.deviceId);
    outcome.grant = SessionGrant{tokens.accessToken, tokens.refreshToken, user, sessionId};
    co_return outcome;
}

QCoro::Task<std::optional<AccessIdentity>> AuthService::identify(QString accessToken)
{
    if (!Crypto::isWellFormedToken(accessToken))
        co_return std::nullopt;
    const QString digest = Crypto::digest(accessToken);
    const qint64 now = m_clock.nowMs();
    auto job =
        m_database.run([digest, now](Store &store) { return store.findAccessToken(digest, now); });
    co_return co_await std::move(job);
}

QCoro::Task<AuthOutcome> AuthService::verifyPassword(QString username, QString password,
                                                     QString clientAddress)
{
    auto checking = checkPassword(username, password, clientAddress, "password.check");
    const PasswordCheck check = co_await std::move(checking);
    AuthOutcome outcome;
    outcome.refusal = check.refusal;
    outcome.retryAfterSeconds = check.retryAfterSeconds;
    co_return outcome;
}

QCoro::Task<AuthOutcome> AuthService::refresh(QString refreshToken, QString clientAddress)
{
    enum class Kind { Rotated, Unknown, Reused, Revoked, Expired, Inactive };
    struct Result
    {
        Kind kind = Kind::Unknown;
        qint64 sessionId = 0;
        std::optional<UserRecord> user;
        QString revokeReason;
    };
    AuthOutcome outcome;
    outcome.refusal = AuthRefusal::InvalidToken;
    if (!Crypto::isWellFormedToken(refreshToken)) {
        LogLine("refresh.refused").add("reason", u"unknown"_qs).add("addr", clientAddress);
        co_return outcome;
    }
    const QString digest = Crypto::digest(refreshToken);
    const NewTokens tokens;
    const qint64 now = m_clock.nowMs();
    const AuthPolicy policy = m_policy;
    auto job = m_database.run([digest, tokens, now, policy](Store &store) {
        Result r;
        const auto record = store.findRefreshToken(digest);
        if (!record)
            return r;
        r.sessionId = record->sessionId;
        r.user = store.findUserById(record->userId);
        if (record->sessionRevokedAt) {
            r.kind = Kind::Revoked;
            r.revokeReason = record->sessionRevokeReason;
            return r;
        }
        const auto end = [&](Kind kind, const QString &reason) {
            store.revokeSession(record->sessionId, reason, now);
            r.kind = kind;
            return r;
        };
        if (record->usedAt)
            return end(Kind::Reused, u"reuse"_qs);
        if (record->expiresAt <= now)
            return end(Kind::Expired, u"expired"_qs);
        if (!r.user || !r.user->active)
            return end(Kind::Inactive, u"inactive"_qs);
        if (!store.markRefreshTokenUsed(digest, now))
            return end(Kind::Reused, u"reuse"_qs);
        store.insertRefreshToken(tokens.refreshDigest, record->sessionId, now,
                                 now + policy.refreshTokenTtlMs);
        store.insertAccessToken(tokens.accessDigest, record->sessionId,
                                now + policy.accessTokenTtlMs);
        store.touchSession(record->sessionId, now);
        r.kind = Kind::Rotated;
        return r;
    });
    const Result result = co_await std::move(job);

    const QString user = result.user ? result.user->username : u"?"_qs;
    switch (result.kind) {
        case Kind::Rotated:
            LogLine("refresh.rotated")
                .add("user", user)
                .add("addr", clientAddress)
                .add("session", result.sessionId);
            outcome.refusal = AuthRefusal::None;
            outcome.grant = SessionGrant{tokens.accessToken, tokens.refreshToken, *result.user,
                                         result.sessionId};
            break;
        case Kind::Reused:
            LogLine("refresh.reuse_detected")
                .add("user", user)
                .add("addr", clientAddress)
                .add("session", result.sessionId)
                .add("action", u"session_revoked"_qs);
            break;
        case Kind::Unknown:
            LogLine("refresh.refused").add("reason", u"unknown"_qs).add("addr", clientAddress);
            break;
        case Kind::Revoked:
        case Kind::Expired:
        case Kind::Inactive: {
            const QString reason = result.kind == Kind::Revoked   ? u"revoked"_qs
                                   : result.kind == Kind::Expired ? u"expired"_qs
                                                                  : u"inactive"_qs;
            LogLine("refresh.refused")
                .add("reason", reason)
                .add("user", user)
                .add("addr", clientAddress)
                .add("session", result.sessionId);
            // The holder of the token had the session: they may learn why it ended. An
            // account enabled again since is no longer disabled.
            const bool active = result.user && result.user->active;
            if (result.kind == Kind::Inactive)
                outcome.sessionEnd = u"disabled"_qs;
            else if (result.kind == Kind::Expired)
                outcome.sessionEnd = u"expired"_qs;
            else if (result.revokeReason == u"disabled"_qs)
                outcome.sessionEnd = active ? u"admin"_qs : u"disabled"_qs;
            else if (result.revokeReason == u"password_changed"_qs ||
                     result.revokeReason == u"admin"_qs || result.revokeReason == u"expired"_qs)
                outcome.sessionEnd = result.revokeReason;
            break;
        }
    }
    co_return outcome;
}

QCoro::Task<> AuthService::logout(QString refreshToken, QString accessToken, QString clientAddress)
{
    const QString refreshDigest =
        Crypto::isWellFormedToken(refreshToken) ? Crypto::digest(refreshToken) : QString();
    const QString accessDigest =
        Crypto::isWellFormedToken(accessToken) ? Crypto::digest(accessToken) : QString();
    if (refreshDigest.isEmpty() && accessDigest.isEmpty())
        co_return;
    const qint64 now = m_clock.nowMs();
    struct Ended
    {
        qint64 sessionId = 0;
        std::optional<UserRecord> user;
    };
    auto job =
        m_database.run([refreshDigest, accessDigest, now](Store &store) -> std::optional<Ended> {
            std::optional<qint64> session;
            qint64 userId = 0;
            if (!refreshDigest.isEmpty()) {
                if (const auto record = store.findRefreshToken(refreshDigest)) {
                    session = record->sessionId;
                    userId = record->userId;
                }
            }
            if (!session && !accessDigest.isEmpty()) {
                session = store.sessionOfAccessToken(accessDigest);
                if (const auto identity = store.findAccessToken(accessDigest, now))
                    userId = identity->userId;
            }
            if (!session || !store.revokeSession(*session, u"logout"_qs, now))
                return std::nullopt;
            return Ended{*session, store.findUserById(userId)};
        });
    const std::optional<Ended> ended = co_await std::move(job);
    if (ended) {
        LogLine("logout")
            .add("user", ended->user ? ended->user->username : u"?"_qs)
            .add("addr", clientAddress)
            .add("session", ended->sessionId);
    }
}

QCoro::Task<PanelSignIn> AuthService::panelSignIn(QString username, QString password,
                                                  QString clientAddress)
{
    auto checking = checkPassword(username, password, clientAddress, "panel.login");
    const PasswordCheck check = co_await std::move(checking);
    PanelSignIn result;
    if (!check.user) {
        result.refusal = check.refusal;
        result.retryAfterSeconds = check.retryAfterSeconds;
        co_return result;
    }
    result.user = *check.user;
    if (result.user.role != Role::admin) {
        LogLine("panel.login.refused")
            .add("reason", u"not_admin"_qs)
            .add("user", result.user.username)
            .add("addr", clientAddress);
        result.refusal = AuthRefusal::NotAdmin;
        co_return result;
    }
    const QString token = Crypto::randomToken();
    const QString digest = Crypto::digest(token);
    const qint64 now = m_clock.nowMs();
    const qint64 expiresAt = now + m_policy.panelSessionTtlMs;
    const qint64 userId = result.user.id;
    const QString key = AccountService::usernameKey(result.user.username);
    auto job = m_database.run([digest, userId, now, expiresAt, key, clientAddress](Store &store) {
        clearFailures(store, key, clientAddress);
        store.insertPanelSession(digest, userId, now, expiresAt);
    });
    co_await std::move(job);
    LogLine("panel.login.ok").add("user", result.user.username).add("addr", clientAddress);
    result.cookieToken = token;
    co_return result;
}

QCoro::Task<std::optional<PanelIdentity>> AuthService::panelIdentity(QString cookieToken)
{
    if (!Crypto::isWellFormedToken(cookieToken))
        co_return std::nullopt;
    const QString digest = Crypto::digest(cookieToken);
    const qint64 now = m_clock.nowMs();
    auto job =
        m_database.run([digest, now](Store &store) { return store.findPanelSession(digest, now); });
    auto identity = co_await std::move(job);
    if (identity && (!identity->user.active || identity->user.role != Role::admin))
        identity.reset();
    co_return identity;
}

QCoro::Task<> AuthService::panelSignOut(QString cookieToken, QString clientAddress)
{
    if (!Crypto::isWellFormedToken(cookieToken))
        co_return;
    const QString digest = Crypto::digest(cookieToken);
    const qint64 now = m_clock.nowMs();
    auto job = m_database.run([digest, now](Store &store) {
        auto found = store.findPanelSession(digest, now);
        store.deletePanelSession(digest);
        return found;
    });
    const auto identity = co_await std::move(job);
    if (identity)
        LogLine("panel.logout").add("user", identity->user.username).add("addr", clientAddress);
}

QCoro::Task<QStringList> AuthService::lockedNames()
{
    const qint64 since = m_clock.nowMs() - m_policy.failureWindowMs;
    const int limit = m_policy.failuresPerName;
    auto job =
        m_database.run([since, limit](Store &store) { return store.lockedNames(since, limit); });
    co_return co_await std::move(job);
}
