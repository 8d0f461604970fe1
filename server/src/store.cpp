/*
 * Keeps all of the server's SQL for one connection to SQLite or PostgreSQL: schema creation and
 * upgrade, user accounts, sessions with their refresh and access tokens, login failures, usage
 * events, panel sessions and the usage report. Statements go through run(), which prepares each
 * SQL text once, caches it in m_statements, binds the arguments by position through the bound()
 * overloads and executes it. run() hands back the cached query itself, so a caller reads its rows
 * and calls finish() before that same text can be run again. Transactions are left to callers
 * through begin(), commit() and rollback(). Driver failures become StoreError, which records
 * whether the cause looks like the storage itself (read-only, I/O, full) rather than the
 * statement.
 */
#include "store.h"

#include "serverlog.h"
#include "username.h"

#include <QMap>
#include <QSet>
#include <QSqlError>
#include <QVariant>

#include <limits>

namespace {

// Values as the drivers bind them. A null QString would be bound as SQL NULL, so text that
// must not be null is bound as an empty string; booleans are integers in both databases.
QVariant bound(const QString &value)
{
    // A default-constructed QString is null; binding it as is would put NULL into a NOT NULL
    // column, while an empty non-null string passes through unchanged.
    return value.isNull() ? QVariant(u""_qs) : QVariant(value);
}
QVariant bound(qint64 value)
{
    return QVariant(qlonglong(value));
}
QVariant bound(bool value)
{
    // Stored as 0/1 so that filters such as active = 1 and sums such as SUM(success) give the same
    // results on both databases.
    return QVariant(value ? 1 : 0);
}
QVariant bound(const std::optional<QString> &value)
{
    // An absent value becomes a null QVariant typed as a string, so the driver still knows the
    // column type. A present value goes through the plain overload, so even a null QString inside
    // it is stored as "".
    return value ? bound(*value) : QVariant(QMetaType::fromType<QString>());
}
QVariant bound(const std::optional<qint64> &value)
{
    // Same rule for integers: absent means a typed SQL NULL, present means the plain 64-bit
    // binding.
    return value ? bound(*value) : QVariant(QMetaType::fromType<qlonglong>());
}

std::optional<qint64> optionalInteger(const QVariant &value)
{
    // SQL NULL, from a nullable column or from MIN/MAX over no rows, becomes nullopt rather than
    // 0.
    if (value.isNull())
        return std::nullopt;
    return value.toLongLong();
}

// The order here is the order userFrom reads. The columns are qualified with the alias u, so every
// query using them must alias users as u.
const QString userColumns =
    u"u.id, u.username, u.display_name, u.email, u.role, u.active, u.password_hash, "
    "u.must_change_password, u.created_at, u.updated_at"_qs;
// Callers read any extra selected columns from this index on: listUsers reads open sessions at 10
// and last-seen at 11, and findPanelSession reads the expiry at 10.
constexpr int userColumnCount = 10;

// Reads the ten userColumns starting at `first`, so user columns can also come after other columns
// in a result.
UserRecord userFrom(const QSqlQuery &query, int first = 0)
{
    UserRecord user;
    user.id = query.value(first).toLongLong();
    user.username = query.value(first + 1).toString();
    user.displayName = query.value(first + 2).toString();
    user.email = query.value(first + 3).toString();
    user.role = query.value(first + 4).toString();
    // Flags are stored as integers, so any non-zero value counts as true.
    user.active = query.value(first + 5).toLongLong() != 0;
    user.passwordHash = query.value(first + 6).toString();
    user.mustChangePassword = query.value(first + 7).toLongLong() != 0;
    user.createdAt = query.value(first + 8).toLongLong();
    user.updatedAt = query.value(first + 9).toLongLong();
    return user;
}

// Schema steps, applied in order; step N brings the schema from version N-1 to N. "{id}" is
// the dialect's auto-numbered primary key.
const Store::SchemaSteps currentSchemaSteps = {
    {
        u"CREATE TABLE users ("
        " id {id},"
        " username TEXT NOT NULL,"
        " username_key TEXT NOT NULL UNIQUE,"
        " display_name TEXT NOT NULL,"
        " email TEXT NOT NULL,"
        " role TEXT NOT NULL,"
        " active INTEGER NOT NULL,"
        " password_hash TEXT NOT NULL,"
        " must_change_password INTEGER NOT NULL,"
        " created_at BIGINT NOT NULL,"
        " updated_at BIGINT NOT NULL)"_qs,
        u"CREATE TABLE sessions ("
        " id {id},"
        " user_id BIGINT NOT NULL REFERENCES users (id),"
        " device_id TEXT NOT NULL,"
        " device_label TEXT NOT NULL,"
        " client_address TEXT NOT NULL,"
        " created_at BIGINT NOT NULL,"
        " last_used_at BIGINT NOT NULL,"
        " revoked_at BIGINT,"
        " revoke_reason TEXT)"_qs,
        u"CREATE INDEX sessions_user ON sessions (user_id)"_qs,
        u"CREATE TABLE refresh_tokens ("
        " digest TEXT PRIMARY KEY,"
        " session_id BIGINT NOT NULL REFERENCES sessions (id),"
        " created_at BIGINT NOT NULL,"
        " expires_at BIGINT NOT NULL,"
        " used_at BIGINT)"_qs,
        u"CREATE INDEX refresh_tokens_session ON refresh_tokens (session_id)"_qs,
        u"CREATE TABLE access_tokens ("
        " digest TEXT PRIMARY KEY,"
        " session_id BIGINT NOT NULL REFERENCES sessions (id),"
        " expires_at BIGINT NOT NULL)"_qs,
        u"CREATE INDEX access_tokens_session ON access_tokens (session_id)"_qs,
        u"CREATE INDEX access_tokens_expiry ON access_tokens (expires_at)"_qs,
        u"CREATE TABLE login_failures ("
        " scope TEXT NOT NULL,"
        " subject TEXT NOT NULL,"
        " at BIGINT NOT NULL)"_qs,
        u"CREATE INDEX login_failures_subject ON login_failures (scope, subject, at)"_qs,
        u"CREATE TABLE query_events ("
        " id {id},"
        " received_at BIGINT NOT NULL,"
        " user_id BIGINT NOT NULL REFERENCES users (id),"
        " session_id BIGINT NOT NULL REFERENCES sessions (id),"
        " device_id TEXT NOT NULL,"
        " query_type TEXT NOT NULL,"
        " mahalle_id BIGINT NOT NULL,"
        " ada TEXT NOT NULL,"
        " parsel TEXT NOT NULL,"
        " il TEXT,"
        " ilce TEXT,"
        " mahalle TEXT,"
        " success INTEGER NOT NULL,"
        " error_message TEXT,"
        " duration_ms BIGINT NOT NULL)"_qs,
        u"CREATE INDEX query_events_received ON query_events (received_at)"_qs,
        u"CREATE TABLE download_events ("
        " id {id},"
        " received_at BIGINT NOT NULL,"
        " user_id BIGINT NOT NULL REFERENCES users (id),"
        " session_id BIGINT NOT NULL REFERENCES sessions (id),"
        " device_id TEXT NOT NULL,"
        " format TEXT NOT NULL,"
        " mahalle_id BIGINT NOT NULL,"
        " ada TEXT NOT NULL,"
        " parsel TEXT NOT NULL,"
        " file_name TEXT NOT NULL,"
        " file_size BIGINT,"
        " success INTEGER NOT NULL,"
        " error_message TEXT,"
        " duration_ms BIGINT NOT NULL,"
        " dxf_fixed INTEGER NOT NULL,"
        " nan_fixed BIGINT,"
        " coords_transformed BIGINT)"_qs,
        u"CREATE INDEX download_events_received ON download_events (received_at)"_qs,
        u"CREATE TABLE panel_sessions ("
        " digest TEXT PRIMARY KEY,"
        " user_id BIGINT NOT NULL REFERENCES users (id),"
        " created_at BIGINT NOT NULL,"
        " expires_at BIGINT NOT NULL)"_qs,
        u"CREATE INDEX panel_sessions_user ON panel_sessions (user_id)"_qs,
    },
    // 2: user names compared in their folded form (NFKC, Turkish I, case): applyDataStep.
    {},
};

// A sum as the report shows it: sums are taken in floating point, which cannot overflow.
qint64 saturated(const QVariant &sum)
{
    // The caller casts the summed columns to DOUBLE PRECISION. A SUM over no rows is NULL and
    // converts to 0 here.
    const double value = sum.toDouble();
    // Written as !(value > 0) so that zero, negatives and NaN all give 0.
    if (!(value > 0))
        return 0;
    // 9.2e18 lies just below the largest qint64 (about 9.22e18), so the cast never overflows: 1e19
    // gives the maximum, 12345.0 gives 12345.
    return value >= 9.2e18 ? std::numeric_limits<qint64>::max() : qint64(value);
}

}  // namespace

// readOnly matters only to begin(), which then skips SQLite's immediate write lock.
Store::Store(QSqlDatabase database, Dialect dialect, bool readOnly)
    : m_database(std::move(database)), m_dialect(dialect), m_readOnly(readOnly)
{
    static_assert(latestSchemaVersion > 0);
    // Each schema step raises the version by one, so the number of steps must equal the latest
    // version.
    Q_ASSERT(currentSchemaSteps.size() == latestSchemaVersion);
}

Store::~Store() = default;

// Statements are cached by their exact SQL text, so each text is prepared once per Store. A failed
// prepare throws with the driver's message and caches nothing. The returned query is shared by
// every caller of that text.
QSqlQuery &Store::prepared(const QString &sql)
{
    auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return *found;
    // The statement is prepared against this Store's connection, so cached queries must not
    // outlive m_database.
    QSqlQuery query(m_database);
    if (!query.prepare(sql))
        throw StoreError("cannot prepare a statement: " + query.lastError().text().toStdString());
    // The query stored in the cache is returned, not the local one, so later calls find the same
    // object.
    return *m_statements.insert(sql, std::move(query));
}

StoreError::StoreError(const QSqlError &error) : std::runtime_error(error.text().toStdString())
{
    // SQLite reports numeric result codes, while PostgreSQL reports five-character SQLSTATEs. A
    // code shorter than five characters that parses as a number is treated as SQLite's, so "53100"
    // is still read as a PostgreSQL class.
    const QString code = error.nativeErrorCode();
    bool numeric = false;
    // Extended SQLite codes carry the primary code in the low byte: 778 (an I/O write error) masks
    // to 10, which counts as a storage failure.
    const int sqliteCode = code.toInt(&numeric) & 0xFF;
    // SQLite: SQLITE_READONLY, SQLITE_IOERR, SQLITE_FULL; PostgreSQL: insufficient resources
    // (53…, disk_full among them), system errors (58…), a read-only transaction.
    m_storageFailure =
        numeric && code.size() < 5
            ? sqliteCode == 8 || sqliteCode == 10 || sqliteCode == 13
            : code.startsWith(u"53"_qs) || code.startsWith(u"58"_qs) || code == u"25006"_qs;
}

// Routing failures through StoreError(QSqlError) applies the storage-failure classification to
// them.
void Store::exec(QSqlQuery &query)
{
    if (!query.exec())
        throw StoreError(query.lastError());
}

// Runs unprepared and uncached SQL. It is used for one-off statements such as DDL, transaction
// control and text built at run time.
void Store::execPlain(const QString &sql)
{
    QSqlQuery query(m_database);
    if (!query.exec(sql))
        throw StoreError(query.lastError());
}

// The arguments are bound to placeholders 0, 1, 2… in order by a fold expression. Every position
// is rebound on each call, so no values from an earlier use of the cached query survive, as long
// as the argument count matches the placeholders.
template <typename... Args>
QSqlQuery &Store::run(const QString &sql, const Args &...args)
{
    QSqlQuery &query = prepared(sql);
    int position = 0;
    (query.bindValue(position++, bound(args)), ...);
    exec(query);
    return query;
}

// Starts a transaction that the caller must end with commit() or rollback().
void Store::begin()
{
    // SQLite: take the write lock at once, so that a transaction that reads and then writes
    // never meets another process's writer half-way (which no busy timeout can resolve).
    execPlain(m_dialect == Dialect::Sqlite && !m_readOnly ? u"BEGIN IMMEDIATE"_qs : u"BEGIN"_qs);
}

void Store::commit()
{
    execPlain(u"COMMIT"_qs);
}

// The result is ignored so that rollback() can run during cleanup after a failed statement, or
// with no open transaction, without throwing over the first error.
void Store::rollback()
{
    QSqlQuery query(m_database);
    query.exec(u"ROLLBACK"_qs);
}

// Reports a dead connection as false instead of throwing, so it can be used as a health probe.
bool Store::alive()
{
    QSqlQuery query(m_database);
    return query.exec(u"SELECT 1"_qs) && query.next();
}

const Store::SchemaSteps &Store::schemaSteps()
{
    return currentSchemaSteps;
}

// Returns from and to. They are equal when nothing ran, and from is the stored version when steps
// were applied.
Store::Migration Store::migrate(SchemaChange allowed, const SchemaSteps &steps)
{
    // Several instances may start at once: one migrates, the others wait and find it done.
    lockSetup();
    // The latest version is the number of steps given. With the program's own steps that is 2.
    const int latest = int(steps.size());
    const bool hasVersionTable = m_database.tables().contains(u"schema_version"_qs);
    // Only SQLite refuses an unversioned database that already has tables. On PostgreSQL other
    // tables may sit beside this schema.
    if (!hasVersionTable && m_dialect == Dialect::Sqlite && !m_database.tables().isEmpty()) {
        throw StoreError(
            "the database has tables but no schema version: it is not a zemvista-server "
            "database");
    }
    Migration migration;
    bool hasVersionRow = false;
    // A version table without a row counts as a new database. Its row is inserted at 0 and every
    // step then runs.
    if (hasVersionTable) {
        QSqlQuery read(m_database);
        if (!read.exec(u"SELECT version FROM schema_version"_qs))
            throw StoreError(read.lastError().text().toStdString());
        if (read.next()) {
            migration.from = read.value(0).toInt();
            hasVersionRow = true;
        }
    }
    // to is never below from, so a database newer than the program reports its own version in the
    // error below.
    migration.to = qMax(migration.from, latest);
    if (migration.from > latest) {
        throw StoreError("the database has schema version " + std::to_string(migration.from) +
                         ", newer than this program's " + std::to_string(latest) +
                         "; use a newer zemvista-server");
    }
    const bool isNew = !hasVersionRow;
    // Already current: nothing is executed and from == to.
    if (migration.from == latest && !isNew)
        return migration;
    // A new database needs any change other than None. An existing older one needs Upgrade
    // exactly, so any other permitted value creates schemas but never upgrades them.
    if (isNew && allowed == SchemaChange::None)
        throw StoreError("the database has no schema yet; run 'zemvista-server migrate' first");
    if (!isNew && allowed != SchemaChange::Upgrade) {
        throw StoreError("the database has schema version " + std::to_string(migration.from) +
                         ", older than this program's " + std::to_string(latest) +
                         "; run 'zemvista-server migrate' first");
    }
    // IF NOT EXISTS covers the case where the table exists but has no row.
    execPlain(u"CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"_qs);
    if (!hasVersionRow)
        execPlain(u"INSERT INTO schema_version (version) VALUES (0)"_qs);
    // Replaces the "{id}" placeholder in each step with the dialect's auto-numbered primary key.
    const QString identity = m_dialect == Dialect::Sqlite
                                 ? u"INTEGER PRIMARY KEY"_qs
                                 : u"BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"_qs;
    // Example: stored version 1 and two steps. Only step 2 runs: its DDL list is empty,
    // applyDataStep(2) refolds user names, and the stored version becomes 2. The version is
    // written after each step, so the stored number never runs ahead of the applied steps.
    for (int version = migration.from + 1; version <= latest; ++version) {
        // The statement is taken by value, so replace() edits a copy and the shared steps keep
        // their placeholder.
        for (QString statement : steps.at(version - 1))
            execPlain(statement.replace(u"{id}"_qs, identity));
        applyDataStep(version);
        execPlain(u"UPDATE schema_version SET version = "_qs + QString::number(version));
    }
    return migration;
}

// Data changes that a version needs beyond its DDL; only version 2 has one.
void Store::applyDataStep(int version)
{
    if (version == 2)
        refoldUsernames();
}

// Recomputes username_key as UserName::folded and username as UserName::normalised for every user.
// Accounts whose names now fold alike are split by disabling the newer ones.
void Store::refoldUsernames()
{
    struct Row
    {
        qint64 id = 0;
        QString username;
    };
    QList<Row> rows;
    // All rows are read into memory, and the query is finished, before any update runs.
    QSqlQuery &query = run(u"SELECT id, username FROM users ORDER BY id"_qs);
    while (query.next()) rows.append({query.value(0).toLongLong(), query.value(1).toString()});
    query.finish();
    // Through keys that no name folds to, so that no two rows meet on the unique key half-way.
    const QString apart = QChar(0x1f);
    // First pass: every key becomes the separator plus the row id (id 7 gives "\x1f7"). These are
    // unique by id, so the second pass can assign folded keys in any order without hitting an old
    // key on the unique index.
    for (const Row &row : rows)
        run(u"UPDATE users SET username_key = ? WHERE id = ?"_qs, apart + QString::number(row.id),
            row.id);
    QSet<QString> taken;
    // Rows arrive in ascending id, so the lower id claims a folded key first and keeps the plain
    // name.
    for (const Row &row : rows) {
        QString key = UserName::folded(row.username);
        const bool clash = taken.contains(key);
        // Example: ids 3 and 8 fold to the same key k. Id 3 gets k. Id 8 gets k + "\x1f8", is set
        // inactive and is logged.
        if (clash) {
            // Two accounts that look alike: the older keeps the name; the newer is disabled
            // under a key that no typed name reaches (sign-in refuses control characters).
            key += apart + QString::number(row.id);
            run(u"UPDATE users SET active = 0 WHERE id = ?"_qs, row.id);
            LogLine("schema.name_clash")
                .add("user", row.username)
                .add("id", row.id)
                .add("action", u"disabled"_qs);
        }
        taken.insert(key);
        // The shown name is stored in normalised form and the lookup key in folded form.
        run(u"UPDATE users SET username = ?, username_key = ? WHERE id = ?"_qs,
            UserName::normalised(row.username), key, row.id);
    }
}

// A no-op update that throws StoreError when the database cannot be written, for example when it
// is read-only, without changing any data.
void Store::probeWrite()
{
    execPlain(u"UPDATE schema_version SET version = version"_qs);
}

bool Store::checkpoint()
{
    if (m_dialect != Dialect::Sqlite)
        return true;
    QSqlQuery query(m_database);
    // The first column is 1 when the checkpoint could not complete.
    return query.exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_qs) && query.next() &&
           query.value(0).toInt() == 0;
}

// A PostgreSQL transaction-level advisory lock, held until the surrounding transaction ends. For
// it to serialise concurrent migrations, migrate must run inside begin(). SQLite relies on BEGIN
// IMMEDIATE instead.
void Store::lockSetup()
{
    if (m_dialect == Dialect::Postgresql)
        execPlain(u"SELECT pg_advisory_xact_lock(7349214405118223)"_qs);
}

int Store::countUsers()
{
    QSqlQuery &query = run(u"SELECT COUNT(*) FROM users"_qs);
    // With no result row the count is 0.
    const int count = query.next() ? query.value(0).toInt() : 0;
    query.finish();
    return count;
}

// The caller passes the already folded key. username_key is unique, so at most one row matches.
std::optional<UserRecord> Store::findUser(const QString &usernameKey)
{
    QSqlQuery &query = run(
        u"SELECT "_qs + userColumns + u" FROM users u WHERE u.username_key = ?"_qs, usernameKey);
    std::optional<UserRecord> user;
    if (query.next())
        user = userFrom(query);
    query.finish();
    return user;
}

std::optional<UserRecord> Store::findUserById(qint64 id)
{
    // Looks up by primary key; nullopt when there is no such id.
    QSqlQuery &query = run(u"SELECT "_qs + userColumns + u" FROM users u WHERE u.id = ?"_qs, id);
    std::optional<UserRecord> user;
    if (query.next())
        user = userFrom(query);
    query.finish();
    return user;
}

// openSessions counts unrevoked sessions used after openSince. lastSeenAt is the latest use over
// all of the user's sessions, revoked ones included, and is nullopt when the user has none. Rows
// are sorted by folded key.
QList<UserSummary> Store::listUsers(qint64 openSince)
{
    QSqlQuery &query =
        run(u"SELECT "_qs + userColumns +
                u", (SELECT COUNT(*) FROM sessions s WHERE s.user_id = u.id"
                " AND s.revoked_at IS NULL AND s.last_used_at > ?),"
                " (SELECT MAX(s.last_used_at) FROM sessions s WHERE s.user_id = u.id)"
                " FROM users u ORDER BY u.username_key"_qs,
            openSince);
    QList<UserSummary> users;
    while (query.next()) {
        UserSummary summary;
        summary.user = userFrom(query);
        // Summaries are for listing, so the password hash is dropped from each one.
        summary.user.passwordHash.clear();
        summary.openSessions = query.value(userColumnCount).toInt();
        summary.lastSeenAt = optionalInteger(query.value(userColumnCount + 1));
        users.append(summary);
    }
    query.finish();
    return users;
}

qint64 Store::insertUser(const UserRecord &user, const QString &usernameKey)
{
    QSqlQuery &query =
        run(u"INSERT INTO users (username, username_key, display_name, email, role, active,"
            " password_hash, must_change_password, created_at, updated_at)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"_qs,
            user.username, usernameKey, user.displayName, user.email, user.role, user.active,
            user.passwordHash, user.mustChangePassword, user.createdAt, user.updatedAt);
    // RETURNING must yield the new id; a missing row is reported as a failure rather than as id 0.
    if (!query.next())
        throw StoreError("a new user got no id");
    const qint64 id = query.value(0).toLongLong();
    query.finish();
    return id;
}

bool Store::setPassword(qint64 userId, const QString &hash, bool mustChange, qint64 now)
{
    // false means no user has that id.
    return run(u"UPDATE users SET password_hash = ?, must_change_password = ?, updated_at = ?"
               " WHERE id = ?"_qs,
               hash, mustChange, now, userId)
               .numRowsAffected() > 0;
}

bool Store::setActive(qint64 userId, bool active, qint64 now)
{
    // false means no user has that id; setting the current value again still counts as a match.
    return run(u"UPDATE users SET active = ?, updated_at = ? WHERE id = ?"_qs, active, now, userId)
               .numRowsAffected() > 0;
}

// last_used_at starts equal to created_at, so a new session is open from its creation time.
qint64 Store::insertSession(const NewSession &session)
{
    QSqlQuery &query =
        run(u"INSERT INTO sessions (user_id, device_id, device_label, client_address, created_at,"
            " last_used_at) VALUES (?, ?, ?, ?, ?, ?) RETURNING id"_qs,
            session.userId, session.deviceId, session.deviceLabel, session.clientAddress,
            session.createdAt, session.createdAt);
    if (!query.next())
        throw StoreError("a new session got no id");
    const qint64 id = query.value(0).toLongLong();
    query.finish();
    return id;
}

// Row count is not checked, so an unknown id is silently ignored.
void Store::touchSession(qint64 sessionId, qint64 now)
{
    run(u"UPDATE sessions SET last_used_at = ? WHERE id = ?"_qs, now, sessionId);
}

bool Store::revokeSession(qint64 sessionId, const QString &reason, qint64 now)
{
    // Only the first revocation is recorded. Revoking again returns false and keeps the original
    // time and reason.
    return run(u"UPDATE sessions SET revoked_at = ?, revoke_reason = ?"
               " WHERE id = ? AND revoked_at IS NULL"_qs,
               now, reason, sessionId)
               .numRowsAffected() > 0;
}

int Store::revokeUserSessions(qint64 userId, const QString &reason, qint64 now)
{
    // Returns how many sessions this call revoked; sessions already revoked are not counted.
    return run(u"UPDATE sessions SET revoked_at = ?, revoke_reason = ?"
               " WHERE user_id = ? AND revoked_at IS NULL"_qs,
               now, reason, userId)
        .numRowsAffected();
}

void Store::insertRefreshToken(const QString &digest, qint64 sessionId, qint64 now,
                               qint64 expiresAt)
{
    run(u"INSERT INTO refresh_tokens (digest, session_id, created_at, expires_at)"
        " VALUES (?, ?, ?, ?)"_qs,
        digest, sessionId, now, expiresAt);
}

// Joined to the session so the caller also sees its revocation. A non-null usedAt means the token
// was already spent.
std::optional<RefreshTokenRecord> Store::findRefreshToken(const QString &digest)
{
    QSqlQuery &query =
        run(u"SELECT r.session_id, s.user_id, r.expires_at, r.used_at, s.revoked_at,"
            " s.revoke_reason FROM refresh_tokens r JOIN sessions s ON s.id = r.session_id"
            " WHERE r.digest = ?"_qs,
            digest);
    std::optional<RefreshTokenRecord> record;
    if (query.next()) {
        record.emplace();
        record->sessionId = query.value(0).toLongLong();
        record->userId = query.value(1).toLongLong();
        record->expiresAt = query.value(2).toLongLong();
        record->usedAt = optionalInteger(query.value(3));
        record->sessionRevokedAt = optionalInteger(query.value(4));
        record->sessionRevokeReason = query.value(5).toString();
    }
    query.finish();
    return record;
}

bool Store::markRefreshTokenUsed(const QString &digest, qint64 now)
{
    // One-time use: the update matches only while used_at is NULL, so of two refreshes with the
    // same token only one gets true.
    return run(u"UPDATE refresh_tokens SET used_at = ? WHERE digest = ? AND used_at IS NULL"_qs,
               now, digest)
               .numRowsAffected() > 0;
}

void Store::insertAccessToken(const QString &digest, qint64 sessionId, qint64 expiresAt)
{
    run(u"INSERT INTO access_tokens (digest, session_id, expires_at) VALUES (?, ?, ?)"_qs, digest,
        sessionId, expiresAt);
}

std::optional<AccessIdentity> Store::findAccessToken(const QString &digest, qint64 now)
{
    // Matches only a token that expires after now, on an unrevoked session of an active user. Any
    // failed condition yields nullopt without saying which one.
    QSqlQuery &query =
        run(u"SELECT s.id, s.user_id, u.username, s.device_id FROM access_tokens a"
            " JOIN sessions s ON s.id = a.session_id JOIN users u ON u.id = s.user_id"
            " WHERE a.digest = ? AND a.expires_at > ? AND s.revoked_at IS NULL"
            " AND u.active = 1"_qs,
            digest, now);
    std::optional<AccessIdentity> identity;
    if (query.next()) {
        identity.emplace();
        identity->sessionId = query.value(0).toLongLong();
        identity->userId = query.value(1).toLongLong();
        identity->username = query.value(2).toString();
        identity->deviceId = query.value(3).toString();
    }
    query.finish();
    return identity;
}

// Checks neither expiry nor revocation, so it finds the session even for an expired token.
std::optional<qint64> Store::sessionOfAccessToken(const QString &digest)
{
    QSqlQuery &query = run(u"SELECT session_id FROM access_tokens WHERE digest = ?"_qs, digest);
    std::optional<qint64> session;
    if (query.next())
        session = query.value(0).toLongLong();
    query.finish();
    return session;
}

FailureCount Store::countFailures(const QString &scope, const QString &subject, qint64 since)
{
    // Counts failures strictly after `since`. oldestAt is the earliest of them, or nullopt when
    // there are none.
    QSqlQuery &query =
        run(u"SELECT COUNT(*), MIN(at) FROM login_failures"
            " WHERE scope = ? AND subject = ? AND at > ?"_qs,
            scope, subject, since);
    FailureCount count;
    if (query.next()) {
        count.count = query.value(0).toInt();
        count.oldestAt = optionalInteger(query.value(1));
    }
    query.finish();
    return count;
}

void Store::insertFailure(const QString &scope, const QString &subject, qint64 at)
{
    run(u"INSERT INTO login_failures (scope, subject, at) VALUES (?, ?, ?)"_qs, scope, subject, at);
}

void Store::releaseFailure(const QString &scope, const QString &subject, qint64 at)
{
    // The table has no key of its own: the row's physical address names one of equal rows.
    const QString row = m_dialect == Dialect::Sqlite ? u"rowid"_qs : u"ctid"_qs;
    run(u"DELETE FROM login_failures WHERE %1 IN (SELECT %1 FROM login_failures"
        " WHERE scope = ? AND subject = ? AND at = ? LIMIT 1)"_qs.arg(row),
        scope, subject, at);
}

// A second advisory key, separate from the setup lock, likewise held to the end of the
// transaction. On SQLite the immediate transaction already serialises writers.
void Store::lockFailures()
{
    if (m_dialect == Dialect::Postgresql)
        execPlain(u"SELECT pg_advisory_xact_lock(7349214405118224)"_qs);
}

void Store::clearFailures(const QString &scope, const QString &subject)
{
    run(u"DELETE FROM login_failures WHERE scope = ? AND subject = ?"_qs, scope, subject);
}

void Store::clearNameFailures(const QString &usernameKey)
{
    // Removes the key's rows in the name scope and in any scope that LIKE matches against the
    // pattern FailureScope::pair builds from "%".
    run(u"DELETE FROM login_failures WHERE subject = ? AND (scope = ? OR scope LIKE ?)"_qs,
        usernameKey, FailureScope::name, FailureScope::pair(u"%"_qs));
}

QStringList Store::lockedNames(qint64 since, int limit)
{
    // Subjects with at least `limit` name-scope failures after `since`, in no particular order.
    QSqlQuery &query =
        run(u"SELECT subject FROM login_failures WHERE scope = ? AND at > ?"
            " GROUP BY subject HAVING COUNT(*) >= ?"_qs,
            FailureScope::name, since, qint64(limit));
    QStringList names;
    while (query.next()) names.append(query.value(0).toString());
    query.finish();
    return names;
}

void Store::insertQueryEvent(const QueryEvent &event, const EventOrigin &origin)
{
    // Time, user and session come from the origin the server recorded. The rest is the client's
    // report.
    run(u"INSERT INTO query_events (received_at, user_id, session_id, device_id, query_type,"
        " mahalle_id, ada, parsel, il, ilce, mahalle, success, error_message, duration_ms)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_qs,
        origin.receivedAt, origin.userId, origin.sessionId, event.deviceId, event.queryType,
        event.mahalleId, event.ada, event.parsel, event.il, event.ilce, event.mahalle,
        event.success, event.errorMessage, event.durationMs);
}

void Store::insertDownloadEvent(const DownloadEvent &event, const EventOrigin &origin)
{
    run(u"INSERT INTO download_events (received_at, user_id, session_id, device_id, format,"
        " mahalle_id, ada, parsel, file_name, file_size, success, error_message, duration_ms,"
        " dxf_fixed, nan_fixed, coords_transformed)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_qs,
        origin.receivedAt, origin.userId, origin.sessionId, event.deviceId, event.format,
        event.mahalleId, event.ada, event.parsel, event.fileName, event.fileSize, event.success,
        event.errorMessage, event.durationMs, event.dxfFixed, event.nanFixed,
        event.coordsTransformed);
}

EventCounts Store::countEvents()
{
    EventCounts counts;
    QSqlQuery &query =
        run(u"SELECT (SELECT COUNT(*) FROM query_events),"
            " (SELECT COUNT(*) FROM download_events)"_qs);
    if (query.next()) {
        counts.queries = query.value(0).toLongLong();
        counts.downloads = query.value(1).toLongLong();
    }
    query.finish();
    return counts;
}

// Open means not revoked and used after openSince.
qint64 Store::countOpenSessions(qint64 openSince)
{
    QSqlQuery &query =
        run(u"SELECT COUNT(*) FROM sessions WHERE revoked_at IS NULL AND last_used_at > ?"_qs,
            openSince);
    const qint64 count = query.next() ? query.value(0).toLongLong() : 0;
    query.finish();
    return count;
}

// Every figure covers events received at or after `from`. Days are taken in local time shifted by
// utcOffsetMs.
UsageReport Store::usageReport(qint64 from, qint64 utcOffsetMs, const QString &dailyLimitText,
                               int topErrors)
{
    UsageReport report;
    report.from = from;
    report.utcOffsetMs = utcOffsetMs;

    QMap<qint64, DailyUsage> days;
    const auto perDay = [&](const QString &table, bool downloads) {
        // Day number = (received_at + offset) / 86400000 with integer division. With a 3-hour
        // offset (10800000), an event at 1700000000000 gives 1700010800000 / 86400000 = 19676.
        QSqlQuery &query =
            run(u"SELECT (received_at + ?) / 86400000 AS day, COUNT(*), SUM(success)"
                " FROM "_qs +
                    table + u" WHERE received_at >= ? GROUP BY day"_qs,
                utcOffsetMs, from);
        while (query.next()) {
            // Keyed by day, so query and download counts of the same day merge into one entry.
            // QMap iterates in ascending key order, so report.days comes out oldest first.
            DailyUsage &day = days[query.value(0).toLongLong()];
            day.day = query.value(0).toLongLong();
            (downloads ? day.downloads : day.queries) = query.value(1).toLongLong();
            (downloads ? day.downloadsSucceeded : day.queriesSucceeded) =
                query.value(2).toLongLong();
        }
        query.finish();
    };
    perDay(u"query_events"_qs, false);
    perDay(u"download_events"_qs, true);
    for (const DailyUsage &day : days) {
        report.days.append(day);
        report.queries += day.queries;
        report.queriesSucceeded += day.queriesSucceeded;
        report.downloads += day.downloads;
        report.downloadsSucceeded += day.downloadsSucceeded;
    }

    // Users counted once even when they appear in both tables.
    QSqlQuery &users =
        run(u"SELECT COUNT(DISTINCT e.user_id) FROM"
            " (SELECT user_id FROM query_events WHERE received_at >= ?"
            " UNION ALL SELECT user_id FROM download_events WHERE received_at >= ?) e"_qs,
            from, from);
    if (users.next())
        report.activeUsers = users.value(0).toLongLong();
    users.finish();

    // The topErrors most frequent failure messages, ties by text. Failures without a message form
    // one group.
    QSqlQuery &errors =
        run(u"SELECT e.error_message, COUNT(*) AS n FROM"
            " (SELECT error_message FROM query_events WHERE received_at >= ? AND success = 0"
            " UNION ALL SELECT error_message FROM download_events WHERE received_at >= ? AND "
            "success = 0) e"
            " GROUP BY e.error_message ORDER BY n DESC, e.error_message LIMIT ?"_qs,
            from, from, qint64(topErrors));
    while (errors.next()) {
        CountedText error;
        // A NULL message leaves the text at its default instead of the string "NULL".
        if (!errors.value(0).isNull())
            error.text = errors.value(0).toString();
        error.count = errors.value(1).toLongLong();
        report.errors.append(error);
    }
    errors.finish();

    // Refusals are recognised by dailyLimitText appearing anywhere in a failure's message.
    const QString pattern = u'%' + dailyLimitText + u'%';
    QSqlQuery &limits =
        run(u"SELECT (SELECT COUNT(*) FROM query_events WHERE received_at >= ? AND success = 0"
            " AND error_message LIKE ?) + (SELECT COUNT(*) FROM download_events"
            " WHERE received_at >= ? AND success = 0 AND error_message LIKE ?)"_qs,
            from, pattern, from, pattern);
    if (limits.next())
        report.dailyLimitRefusals = limits.value(0).toLongLong();
    limits.finish();

    QSqlQuery &formats =
        run(u"SELECT format, COUNT(*) AS n, SUM(success) FROM download_events"
            " WHERE received_at >= ? GROUP BY format ORDER BY n DESC, format"_qs,
            from);
    while (formats.next()) {
        report.formats.append({formats.value(0).toString(), formats.value(1).toLongLong(),
                               formats.value(2).toLongLong()});
    }
    formats.finish();

    QSqlQuery &repairs =
        run(u"SELECT COUNT(*), SUM(CAST(nan_fixed AS DOUBLE PRECISION)),"
            " SUM(CAST(coords_transformed AS DOUBLE PRECISION)) FROM download_events"
            " WHERE received_at >= ? AND dxf_fixed = 1"_qs,
            from);
    if (repairs.next()) {
        report.dxfRepairs = repairs.value(0).toLongLong();
        report.nanFixed = saturated(repairs.value(1));
        report.coordsTransformed = saturated(repairs.value(2));
    }
    repairs.finish();
    return report;
}

void Store::insertPanelSession(const QString &digest, qint64 userId, qint64 now, qint64 expiresAt)
{
    run(u"INSERT INTO panel_sessions (digest, user_id, created_at, expires_at)"
        " VALUES (?, ?, ?, ?)"_qs,
        digest, userId, now, expiresAt);
}

std::optional<PanelIdentity> Store::findPanelSession(const QString &digest, qint64 now)
{
    // Returns the whole user record, password hash included, with the session's expiry read after
    // the user columns.
    QSqlQuery &query = run(u"SELECT "_qs + userColumns +
                               u", p.expires_at FROM panel_sessions p"
                               " JOIN users u ON u.id = p.user_id"
                               " WHERE p.digest = ? AND p.expires_at > ?"_qs,
                           digest, now);
    std::optional<PanelIdentity> identity;
    if (query.next()) {
        identity.emplace();
        identity->user = userFrom(query);
        identity->expiresAt = query.value(userColumnCount).toLongLong();
    }
    query.finish();
    return identity;
}

void Store::deletePanelSession(const QString &digest)
{
    run(u"DELETE FROM panel_sessions WHERE digest = ?"_qs, digest);
}

void Store::deleteUserPanelSessions(qint64 userId, const QString &exceptDigest)
{
    // Signs the user out of every other panel session and keeps the one with exceptDigest.
    run(u"DELETE FROM panel_sessions WHERE user_id = ? AND digest <> ?"_qs, userId, exceptDigest);
}

// Deletes access tokens and panel sessions at or past expiry, failures at or before
// failuresBefore, and refresh tokens of sessions that are revoked or idle since
// sessionsIdleBefore. Session rows themselves are kept.
void Store::purge(qint64 now, qint64 failuresBefore, qint64 sessionsIdleBefore)
{
    run(u"DELETE FROM access_tokens WHERE expires_at <= ?"_qs, now);
    run(u"DELETE FROM panel_sessions WHERE expires_at <= ?"_qs, now);
    run(u"DELETE FROM login_failures WHERE at <= ?"_qs, failuresBefore);
    run(u"DELETE FROM refresh_tokens WHERE session_id IN (SELECT id FROM sessions"
        " WHERE revoked_at IS NOT NULL OR last_used_at <= ?)"_qs,
        sessionsIdleBefore);
}
