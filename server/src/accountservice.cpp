/*
 * Applies the account rules for the admin tool and the panel. The calls that change accounts
 * follow one path: they normalise and check their input in memory, hash any password through the
 * hasher, then hand a single closure to Database::run that finds the user by folded key and makes
 * all the related store changes together, and finally log the change under the given actor.
 * Lookups by name turn away names no account could have without touching the database. The clock
 * stamps every change, and the initial admin password both creates the first administrator and is
 * refused as anyone's new password.
 */
#include "accountservice.h"

#include "database.h"
#include "passwordhasher.h"
#include "serverlog.h"
#include "serversettings.h"
#include "username.h"

namespace {

constexpr int maxUsernameLength = AccountService::maxUsernameLength;
constexpr int maxPasswordLength = AccountService::maxPasswordLength;
// Caps display names and e-mail addresses, counted in UTF-16 units as QString::size counts them.
constexpr int maxTextLength = 200;

// Rejects any Unicode control or format character and the line and paragraph separators; an empty
// string passes.
bool isPlainText(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

// A valid name has 1 to 64 UTF-16 units, plain text and no whitespace of any kind; a character
// outside the Basic Multilingual Plane counts as two toward the limit.
bool isValidUsername(const QString &name)
{
    if (name.isEmpty() || name.size() > maxUsernameLength || !isPlainText(name))
        return false;
    for (const QChar c : name) {
        if (c.isSpace())
            return false;
    }
    return true;
}

// An empty address is accepted. Otherwise it needs exactly one '@' with text on both sides, no
// whitespace, plain text and at most 200 units: "a@b" passes, "@b" fails with the '@' at 0, and
// "a@" fails as the '@' is last.
bool isValidEmail(const QString &email)
{
    if (email.isEmpty())
        return true;
    const qsizetype at = email.indexOf(u'@');
    return email.size() <= maxTextLength && isPlainText(email) && at > 0 &&
           at == email.lastIndexOf(u'@') && at < email.size() - 1 &&
           std::none_of(email.cbegin(), email.cend(), [](QChar c) { return c.isSpace(); });
}

// user and via are always written; actor and addr only when set.
void logAction(const char *event, const Actor &actor, const QString &user)
{
    LogLine line(event);
    line.add("user", user).add("via", actor.via);
    if (!actor.name.isEmpty())
        line.add("actor", actor.name);
    if (!actor.address.isEmpty())
        line.add("addr", actor.address);
}

}  // namespace

AccountService::AccountService(Database &database, PasswordHasher &hasher, const Clock &clock,
                               int passwordMinLength, QString initialAdminPassword)
    : m_database(database),
      m_hasher(hasher),
      m_clock(clock),
      m_passwordMinLength(passwordMinLength),
      m_initialAdminPassword(std::move(initialAdminPassword))
{
}

QString AccountService::usernameKey(const QString &username)
{
    return UserName::folded(username);
}

// Normalising first makes this accept a name exactly when addUser would accept it after its own
// normalisation.
bool AccountService::isPossibleUsername(const QString &username)
{
    return isValidUsername(UserName::normalised(username));
}

// Checks run in this order, so a password that is both too short and equal to the initial one
// reports PasswordTooShort. Lengths are UTF-16 units.
std::optional<AccountProblem> AccountService::checkPassword(const QString &password) const
{
    if (password.size() < m_passwordMinLength)
        return AccountProblem::PasswordTooShort;
    if (password.size() > maxPasswordLength)
        return AccountProblem::PasswordTooLong;
    if (password == m_initialAdminPassword)
        return AccountProblem::PasswordIsInitial;
    return std::nullopt;
}

QCoro::Task<std::optional<AccountProblem>> AccountService::addUser(NewUser user, Actor actor)
{
    // Normalisation comes before validation, so the limits and the uniqueness check apply to the
    // stored forms; display name and e-mail are brought to NFC and stripped of surrounding blanks.
    user.username = UserName::normalised(user.username);
    user.displayName = user.displayName.normalized(QString::NormalizationForm_C).trimmed();
    user.email = user.email.normalized(QString::NormalizationForm_C).trimmed();
    // The first failing check decides the one problem returned; nothing is hashed or written until
    // all pass.
    if (!isValidUsername(user.username))
        co_return AccountProblem::InvalidUsername;
    if (user.displayName.size() > maxTextLength || !isPlainText(user.displayName))
        co_return AccountProblem::InvalidDisplayName;
    if (!isValidEmail(user.email))
        co_return AccountProblem::InvalidEmail;
    if (user.role != Role::admin && user.role != Role::user)
        co_return AccountProblem::InvalidRole;
    if (const auto problem = checkPassword(user.password))
        co_return problem;

    UserRecord record;
    record.username = user.username;
    record.displayName = user.displayName.isEmpty() ? user.username : user.displayName;
    record.email = user.email;
    record.role = user.role;
    record.active = true;
    auto hashing = m_hasher.hash(user.password);
    record.passwordHash = co_await std::move(hashing);
    record.createdAt = record.updatedAt = m_clock.nowMs();
    const QString key = usernameKey(user.username);
    // Lookup and insert share one job, so adding "AYŞE" after "ayşe" finds the first by its folded
    // key and yields UsernameTaken instead of a second row.
    auto job = m_database.run([record, key](Store &store) {
        if (store.findUser(key))
            return false;
        store.insertUser(record, key);
        return true;
    });
    const bool added = co_await std::move(job);
    if (!added)
        co_return AccountProblem::UsernameTaken;
    logAction("admin.user_added", actor, user.username);
    co_return std::nullopt;
}

// The name's form is checked, then the password, so a possible name with no account but a
// too-short password reports PasswordTooShort; a missing account shows up only inside the job.
// That job stores the hash, clears the name's failed sign-ins, revokes the user's sessions with
// reason "password_changed" and deletes their panel sessions except keepPanelDigest. The log uses
// the stored name, which may differ in case from the one given.
QCoro::Task<std::optional<AccountProblem>> AccountService::setPassword(QString username,
                                                                       QString password,
                                                                       Actor actor,
                                                                       QString keepPanelDigest)
{
    if (!isPossibleUsername(username))
        co_return AccountProblem::NoSuchUser;
    if (const auto problem = checkPassword(password))
        co_return problem;
    auto hashing = m_hasher.hash(password);
    const QString hash = co_await std::move(hashing);
    const qint64 now = m_clock.nowMs();
    const QString key = usernameKey(username);
    auto job =
        m_database.run([key, hash, now, keepPanelDigest](Store &store) -> std::optional<QString> {
            const auto user = store.findUser(key);
            if (!user)
                return std::nullopt;
            store.setPassword(user->id, hash, false, now);
            store.clearNameFailures(key);
            store.revokeUserSessions(user->id, u"password_changed"_qs, now);
            store.deleteUserPanelSessions(user->id, keepPanelDigest);
            return user->username;
        });
    const std::optional<QString> name = co_await std::move(job);
    if (!name)
        co_return AccountProblem::NoSuchUser;
    logAction("admin.password_set", actor, *name);
    co_return std::nullopt;
}

// Enabling clears the name's failed sign-ins; disabling revokes the user's sessions with reason
// "disabled" and deletes all their panel sessions. The store is written and the log entry made
// even when the user already has that state.
QCoro::Task<std::optional<AccountProblem>> AccountService::setActive(QString username, bool active,
                                                                     Actor actor)
{
    if (!isPossibleUsername(username))
        co_return AccountProblem::NoSuchUser;
    const qint64 now = m_clock.nowMs();
    const QString key = usernameKey(username);
    auto job = m_database.run([key, active, now](Store &store) -> std::optional<QString> {
        const auto user = store.findUser(key);
        if (!user)
            return std::nullopt;
        store.setActive(user->id, active, now);
        if (active) {
            store.clearNameFailures(key);
        } else {
            store.revokeUserSessions(user->id, u"disabled"_qs, now);
            store.deleteUserPanelSessions(user->id);
        }
        return user->username;
    });
    const std::optional<QString> name = co_await std::move(job);
    if (!name)
        co_return AccountProblem::NoSuchUser;
    logAction(active ? "admin.user_enabled" : "admin.user_disabled", actor, *name);
    co_return std::nullopt;
}

QCoro::Task<std::variant<int, AccountProblem>> AccountService::revokeSessions(QString username,
                                                                              Actor actor)
{
    if (!isPossibleUsername(username))
        co_return AccountProblem::NoSuchUser;
    const qint64 now = m_clock.nowMs();
    const QString key = usernameKey(username);
    auto job = m_database.run([key, now](Store &store) -> std::optional<std::pair<QString, int>> {
        const auto user = store.findUser(key);
        if (!user)
            return std::nullopt;
        const int count = store.revokeUserSessions(user->id, u"admin"_qs, now);
        return std::pair(user->username, count);
    });
    const auto revoked = co_await std::move(job);
    if (!revoked)
        co_return AccountProblem::NoSuchUser;
    {
        LogLine line("admin.sessions_revoked");
        line.add("user", revoked->first).add("count", revoked->second).add("via", actor.via);
        if (!actor.name.isEmpty())
            line.add("actor", actor.name);
        if (!actor.address.isEmpty())
            line.add("addr", actor.address);
    }
    co_return revoked->second;
}

// lockFailures runs before clearNameFailures in the same job. A name without an account gets
// NoSuchUser, and nothing is cleared for it.
QCoro::Task<std::optional<AccountProblem>> AccountService::unlock(QString username, Actor actor)
{
    if (!isPossibleUsername(username))
        co_return AccountProblem::NoSuchUser;
    const QString key = usernameKey(username);
    auto job = m_database.run([key](Store &store) -> std::optional<QString> {
        const auto user = store.findUser(key);
        if (!user)
            return std::nullopt;
        store.lockFailures();
        store.clearNameFailures(key);
        return user->username;
    });
    const std::optional<QString> name = co_await std::move(job);
    if (!name)
        co_return AccountProblem::NoSuchUser;
    logAction("admin.user_unlocked", actor, *name);
    co_return std::nullopt;
}

// openSince is the cutoff handed to the store: with now at 1,000,000 ms and a TTL of 600,000 ms it
// is 400,000.
QCoro::Task<QList<UserSummary>> AccountService::listUsers(qint64 refreshTokenTtlMs)
{
    const qint64 openSince = m_clock.nowMs() - refreshTokenTtlMs;
    auto job = m_database.run([openSince](Store &store) { return store.listUsers(openSince); });
    co_return co_await std::move(job);
}

QCoro::Task<std::optional<UserRecord>> AccountService::findUser(QString username)
{
    if (!isPossibleUsername(username))
        co_return std::nullopt;
    const QString key = usernameKey(username);
    auto job = m_database.run([key](Store &store) { return store.findUser(key); });
    co_return co_await std::move(job);
}

// verify runs whether or not the user exists, with an empty stored hash for a missing one, so both
// cases take the same call.
QCoro::Task<bool> AccountService::passwordMatches(QString username, QString password)
{
    auto lookup = findUser(username);
    const std::optional<UserRecord> user = co_await std::move(lookup);
    const QString storedHash = user ? user->passwordHash : QString();
    auto check = m_hasher.verify(storedHash, password);
    co_return co_await std::move(check);
}

// The first count skips hashing once any user exists. The insert then happens only if a second
// count, taken after lockSetup in the same job, is still zero; true only when this call inserted
// the row.
QCoro::Task<bool> AccountService::ensureInitialAdmin()
{
    auto count = m_database.run([](Store &store) { return store.countUsers(); });
    const int users = co_await std::move(count);
    if (users > 0)
        co_return false;
    UserRecord admin;
    admin.username = QLatin1String(ServerSettings::adminName);
    admin.displayName = u"Yönetici"_qs;
    admin.role = Role::admin;
    admin.active = true;
    admin.mustChangePassword = true;
    auto hashing = m_hasher.hash(m_initialAdminPassword);
    admin.passwordHash = co_await std::move(hashing);
    admin.createdAt = admin.updatedAt = m_clock.nowMs();
    const QString key = usernameKey(admin.username);
    // Counted again inside the transaction: another instance may have been quicker.
    auto job = m_database.run([admin, key](Store &store) {
        store.lockSetup();
        if (store.countUsers() > 0)
            return false;
        store.insertUser(admin, key);
        return true;
    });
    const bool created = co_await std::move(job);
    if (created)
        LogLine("admin.initial_admin_created").add("user", admin.username);
    co_return created;
}

QCoro::Task<bool> AccountService::adminHasInitialPassword()
{
    auto lookup = findUser(QLatin1String(ServerSettings::adminName));
    const auto admin = co_await std::move(lookup);
    // The flag, not the setting: the setting may have changed since the admin was created.
    co_return admin && admin->mustChangePassword;
}
