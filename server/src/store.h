// The only code that knows SQL: one database connection and every statement the service runs,
// prepared once per connection and always with bound values. SQLite and PostgreSQL share the
// statements; where their SQL differs (identity columns, the lock that serialises schema
// changes between instances, how a write transaction starts) the difference sits here.
//
// A Store belongs to one thread. The Database runs jobs against it inside a transaction.
#pragma once

#include "records.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <optional>
#include <stdexcept>

class StoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    explicit StoreError(const QSqlError &error);

    // The database could not store what it was given: a full disk, an I/O error, a database
    // that takes no writes. Not a fault of the statement or of the data.
    [[nodiscard]] bool isStorageFailure() const { return m_storageFailure; }

private:
    bool m_storageFailure = false;
};

class Store final
{
    Q_DISABLE_COPY_MOVE(Store)

public:
    enum class Dialect { Sqlite, Postgresql };

    // The schema version this program writes; a database with a higher one is refused.
    static constexpr int latestSchemaVersion = 2;

    // A read-only store starts plain transactions: with SQLite they read a snapshot beside the
    // writer instead of waiting for its lock.
    Store(QSqlDatabase database, Dialect dialect, bool readOnly = false);
    ~Store();

    [[nodiscard]] Dialect dialect() const { return m_dialect; }

    void begin();
    void commit();
    void rollback();
    // Whether the connection still answers (a PostgreSQL server may have gone away).
    [[nodiscard]] bool alive();

    // The numbered schema steps: step N brings the schema from version N-1 to N, "{id}" in a
    // statement is the dialect's auto-numbered primary key.
    using SchemaSteps = QList<QStringList>;
    [[nodiscard]] static const SchemaSteps &schemaSteps();

    // What migrate() may do: nothing but check, create the schema of a new database, or also
    // bring an older one up to date.
    enum class SchemaChange { None, Create, Upgrade };
    struct Migration
    {
        int from = 0;  // 0: a new database
        int to = 0;
    };
    // Brings the schema to the last of the steps, one after the other, inside the current
    // transaction, as far as `allowed` lets it. Throws when the database is newer than the
    // program, when a change is needed that is not allowed, and when a SQLite database has
    // tables but no schema version (it is some other program's).
    Migration migrate(SchemaChange allowed, const SchemaSteps &steps = schemaSteps());
    // A write that changes nothing, committed with the transaction: whether writes succeed.
    void probeWrite();
    // SQLite, outside a transaction: moves the write-ahead log into the database file and
    // empties it, giving its space back. False when readers kept it from completing.
    bool checkpoint();
    // Serialises one-time set-up between instances sharing a PostgreSQL database (SQLite's
    // write transaction already does).
    void lockSetup();

    // Users
    [[nodiscard]] int countUsers();
    [[nodiscard]] std::optional<UserRecord> findUser(const QString &usernameKey);
    [[nodiscard]] std::optional<UserRecord> findUserById(qint64 id);
    // Every user by name, with the sessions still open (used after openSince).
    [[nodiscard]] QList<UserSummary> listUsers(qint64 openSince);
    qint64 insertUser(const UserRecord &user, const QString &usernameKey);
    bool setPassword(qint64 userId, const QString &hash, bool mustChange, qint64 now);
    bool setActive(qint64 userId, bool active, qint64 now);

    // Sessions and their tokens (digests only)
    qint64 insertSession(const NewSession &session);
    void touchSession(qint64 sessionId, qint64 now);
    bool revokeSession(qint64 sessionId, const QString &reason, qint64 now);
    int revokeUserSessions(qint64 userId, const QString &reason, qint64 now);
    void insertRefreshToken(const QString &digest, qint64 sessionId, qint64 now, qint64 expiresAt);
    [[nodiscard]] std::optional<RefreshTokenRecord> findRefreshToken(const QString &digest);
    // Marks an unused token as used; false when it was used already (a replay).
    bool markRefreshTokenUsed(const QString &digest, qint64 now);
    void insertAccessToken(const QString &digest, qint64 sessionId, qint64 expiresAt);
    [[nodiscard]] std::optional<AccessIdentity> findAccessToken(const QString &digest, qint64 now);
    [[nodiscard]] std::optional<qint64> sessionOfAccessToken(const QString &digest);

    // Failed sign-ins, per scope (see FailureScope) and subject
    [[nodiscard]] FailureCount countFailures(const QString &scope, const QString &subject,
                                             qint64 since);
    void insertFailure(const QString &scope, const QString &subject, qint64 at);
    // Takes back one failure recorded at `at` (an attempt counted before its password was
    // checked, which then matched).
    void releaseFailure(const QString &scope, const QString &subject, qint64 at);
    // Serialises counting and recording failures between PostgreSQL connections and instances
    // (SQLite's write transaction already does).
    void lockFailures();
    void clearFailures(const QString &scope, const QString &subject);
    // Every failure counted against the name, from any address.
    void clearNameFailures(const QString &usernameKey);
    // The names with at least `limit` failures since `since`.
    [[nodiscard]] QStringList lockedNames(qint64 since, int limit);

    // Telemetry
    void insertQueryEvent(const QueryEvent &event, const EventOrigin &origin);
    void insertDownloadEvent(const DownloadEvent &event, const EventOrigin &origin);
    [[nodiscard]] EventCounts countEvents();
    // Sessions not ended and used after openSince, as listUsers counts them.
    [[nodiscard]] qint64 countOpenSessions(qint64 openSince);
    // Events received since `from`, days counted in local time (utcOffsetMs ahead of UTC);
    // errors containing dailyLimitText count as daily-limit refusals.
    [[nodiscard]] UsageReport usageReport(qint64 from, qint64 utcOffsetMs,
                                          const QString &dailyLimitText, int topErrors);

    // Admin panel sessions
    void insertPanelSession(const QString &digest, qint64 userId, qint64 now, qint64 expiresAt);
    [[nodiscard]] std::optional<PanelIdentity> findPanelSession(const QString &digest, qint64 now);
    void deletePanelSession(const QString &digest);
    // Every panel session of the user but exceptDigest (none when empty).
    void deleteUserPanelSessions(qint64 userId, const QString &exceptDigest = {});

    // Drops what can no longer be used: expired access tokens and panel sessions, failures
    // older than the window, and the refresh tokens of sessions that ended before horizon.
    void purge(qint64 now, qint64 failuresBefore, qint64 sessionsIdleBefore);

private:
    // Schema steps that rewrite data by the program's own rules, after the step's statements.
    void applyDataStep(int version);
    void refoldUsernames();

    QSqlQuery &prepared(const QString &sql);
    void exec(QSqlQuery &query);
    void execPlain(const QString &sql);

    template <typename... Args>
    QSqlQuery &run(const QString &sql, const Args &...args);

    QSqlDatabase m_database;
    Dialect m_dialect;
    bool m_readOnly;
    QHash<QString, QSqlQuery> m_statements;
};
