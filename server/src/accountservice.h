// The rules of user accounts, shared by the admin tool and the admin panel: adding users,
// setting passwords, disabling and enabling, revoking sessions, and the first administrator.
// Disabling a user or setting a new password ends the user's sessions at once; a new password,
// enabling and unlocking clear the failed sign-ins counted against the name. Names are kept in
// NFC and compared in their folded form (see username.h).
#pragma once

#include "clock.h"
#include "records.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <variant>

class Database;
class PasswordHasher;

enum class AccountProblem {
    InvalidUsername,
    UsernameTaken,
    NoSuchUser,
    PasswordTooShort,
    PasswordTooLong,
    PasswordIsInitial,
    InvalidRole,
    InvalidEmail,
    InvalidDisplayName,
};

// Who asked for a change, for the log: "cli" or the panel's signed-in administrator.
struct Actor
{
    QString via;   // "cli" or "panel"
    QString name;  // the administrator's user name; empty for the admin tool
    QString address;
};

struct NewUser
{
    QString username;
    QString displayName;  // empty: the user name
    QString email;
    QString role = Role::user;
    QString password;
};

class AccountService final
{
    Q_DISABLE_COPY_MOVE(AccountService)

public:
    AccountService(Database &database, PasswordHasher &hasher, const Clock &clock,
                   int passwordMinLength, QString initialAdminPassword);

    static constexpr int maxUsernameLength = 64;
    static constexpr int maxPasswordLength = 1024;

    // The form of a user name that sign-in compares: folded, so "AYŞE" signs in as "ayşe".
    [[nodiscard]] static QString usernameKey(const QString &username);
    // Whether an account could have this name (what adding a user accepts): 1 to 64
    // characters without blanks or control characters.
    [[nodiscard]] static bool isPossibleUsername(const QString &username);
    [[nodiscard]] std::optional<AccountProblem> checkPassword(const QString &password) const;
    [[nodiscard]] int passwordMinLength() const { return m_passwordMinLength; }

    [[nodiscard]] QCoro::Task<std::optional<AccountProblem>> addUser(NewUser user, Actor actor);
    // mustChange marks the password as one the user is to replace (a reset by an administrator
    // leaves it false: the panel cannot reach the user). Ends every session of the user except
    // the panel session keepPanelDigest.
    [[nodiscard]] QCoro::Task<std::optional<AccountProblem>> setPassword(
        QString username, QString password, Actor actor, QString keepPanelDigest = {});
    [[nodiscard]] QCoro::Task<std::optional<AccountProblem>> setActive(QString username,
                                                                       bool active, Actor actor);
    // The number of sessions ended, or the problem.
    [[nodiscard]] QCoro::Task<std::variant<int, AccountProblem>> revokeSessions(QString username,
                                                                                Actor actor);
    // Clears the failed sign-ins counted against the name, from every address.
    [[nodiscard]] QCoro::Task<std::optional<AccountProblem>> unlock(QString username, Actor actor);
    [[nodiscard]] QCoro::Task<QList<UserSummary>> listUsers(qint64 refreshTokenTtlMs);
    [[nodiscard]] QCoro::Task<std::optional<UserRecord>> findUser(QString username);
    // Whether the user exists and the password is theirs (checked at full cost either way).
    [[nodiscard]] QCoro::Task<bool> passwordMatches(QString username, QString password);

    // At the first use of a database (no users at all): the administrator "admin" with the
    // initial password, marked to be changed. True when it was created now.
    [[nodiscard]] QCoro::Task<bool> ensureInitialAdmin();
    // Whether "admin" exists and is still marked to change its initial password.
    [[nodiscard]] QCoro::Task<bool> adminHasInitialPassword();

private:
    Database &m_database;
    PasswordHasher &m_hasher;
    const Clock &m_clock;
    const int m_passwordMinLength;
    const QString m_initialAdminPassword;
};
