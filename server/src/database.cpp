#include "database.h"

#include "serverlog.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

constexpr std::size_t maxBatch = 64;

std::atomic<int> connectionSerial{0};

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

Database::Database(DatabaseTarget target, int connections, bool readOnly)
    : m_target(std::move(target)), m_readOnly(readOnly)
{
    const int count = m_target.kind == DatabaseTarget::Kind::Sqlite ? 1 : qMax(1, connections);
    for (int i = 0; i < count; ++i) m_threads.emplace_back([this, i] { workerLoop(i); });
}

Database::~Database()
{
    stop();
}

Store::Dialect Database::dialect() const
{
    return m_target.kind == DatabaseTarget::Kind::Sqlite ? Store::Dialect::Sqlite
                                                         : Store::Dialect::Postgresql;
}

void Database::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
    m_threads.clear();
}

void Database::enqueue(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopping) {
            m_queue.push_back(std::move(job));
            m_wake.notify_one();
            return;
        }
    }
    job.failed(std::make_exception_ptr(StoreError("the database is closed")));
}

std::unique_ptr<Store> Database::open(const QString &connectionName, QString *error)
{
    const bool sqlite = m_target.kind == DatabaseTarget::Kind::Sqlite;
    QSqlDatabase database =
        QSqlDatabase::addDatabase(sqlite ? u"QSQLITE"_qs : u"QPSQL"_qs, connectionName);
    if (!database.isValid()) {
        *error = u"the Qt SQL driver %1 is not installed"_qs.arg(
            sqlite ? u"QSQLITE (libqt6sql6-sqlite)"_qs : u"QPSQL (libqt6sql6-psql)"_qs);
        return nullptr;
    }
    if (sqlite) {
        database.setDatabaseName(m_target.sqlitePath);
        database.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=10000"_qs);
    } else {
        database.setHostName(m_target.host);
        if (m_target.port > 0)
            database.setPort(m_target.port);
        database.setDatabaseName(m_target.name);
        database.setUserName(m_target.user);
        database.setPassword(m_target.password);
        database.setConnectOptions(m_target.connectOptions);
    }
    if (!database.open()) {
        *error = database.lastError().text();
        database = QSqlDatabase();
        return nullptr;
    }
    if (!sqlite) {
        // Notices such as "relation already exists, skipping" would go to stderr.
        QSqlQuery quiet(database);
        quiet.exec(u"SET client_min_messages TO WARNING"_qs);
    }
    if (sqlite) {
        // WAL: readers never block the writer. synchronous=NORMAL: a commit is in the WAL file
        // before the answer goes out, so it survives the process being killed; only a power
        // cut can take the last commits, never the file's consistency.
        QSqlQuery pragma(database);
        for (const QString &statement :
             {u"PRAGMA journal_mode=WAL"_qs, u"PRAGMA synchronous=NORMAL"_qs,
              u"PRAGMA foreign_keys=ON"_qs}) {
            if (!pragma.exec(statement)) {
                *error = pragma.lastError().text();
                return nullptr;
            }
        }
    }
    return std::make_unique<Store>(database, dialect(), m_readOnly);
}

void Database::workerLoop(int index)
{
    const QString connectionName = u"zemvista-%1-%2"_qs.arg(connectionSerial++).arg(index);
    std::unique_ptr<Store> store;
    for (;;) {
        std::vector<Job> batch;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                break;
            while (!m_queue.empty() && batch.size() < maxBatch) {
                batch.push_back(std::move(m_queue.front()));
                m_queue.pop_front();
            }
        }
        if (!store) {
            QString error;
            store = open(connectionName, &error);
            if (!store) {
                const auto failure = std::make_exception_ptr(
                    StoreError("cannot open the database " + m_target.describe().toStdString() +
                               ": " + error.toStdString()));
                for (Job &job : batch) job.failed(failure);
                QSqlDatabase::removeDatabase(connectionName);
                continue;
            }
        }
        runBatch(store, connectionName, batch);
    }
    store.reset();
    QSqlDatabase::removeDatabase(connectionName);
}

void Database::runBatch(std::unique_ptr<Store> &store, const QString &connectionName,
                        std::vector<Job> &batch)
{
    try {
        store->begin();
        for (Job &job : batch) job.work(*store);
        store->commit();
        if (std::any_of(batch.cbegin(), batch.cend(),
                        [](const Job &job) { return job.purpose == Purpose::Work; }))
            m_storageFailedAt = 0;
        for (Job &job : batch) job.done();
        checkpointIfPending(*store);
        return;
    } catch (...) {
        store->rollback();
    }
    if (!store->alive()) {
        qCWarning(lcServer) << "database connection lost; reconnecting";
        store.reset();
        QSqlDatabase::removeDatabase(connectionName);
        QString error;
        store = open(connectionName, &error);
        if (!store) {
            const auto failure = std::make_exception_ptr(
                StoreError("lost the database connection: " + error.toStdString()));
            for (Job &job : batch) job.failed(failure);
            QSqlDatabase::removeDatabase(connectionName);
            return;
        }
    }
    for (Job &job : batch) {
        try {
            store->begin();
            job.work(*store);
            store->commit();
        } catch (...) {
            store->rollback();
            const std::exception_ptr failure = std::current_exception();
            try {
                std::rethrow_exception(failure);
            } catch (const StoreError &error) {
                if (error.isStorageFailure()) {
                    if (job.purpose == Purpose::Work)
                        m_storageFailedAt = steadyMs();
                    m_checkpointPending = !m_readOnly && dialect() == Store::Dialect::Sqlite;
                }
            } catch (...) {
            }
            job.failed(failure);
            continue;
        }
        if (job.purpose == Purpose::Work)
            m_storageFailedAt = 0;
        job.done();
    }
    checkpointIfPending(*store);
}

bool Database::writesFailing(std::chrono::milliseconds window) const
{
    const qint64 failedAt = m_storageFailedAt;
    return failedAt != 0 && steadyMs() - failedAt < window.count();
}

void Database::checkpointIfPending(Store &store)
{
    // A write that failed (a full disk, most likely) left the write-ahead log as large as it
    // grew: it is emptied as soon as the database file can take its pages, so that it gives its
    // space back instead of growing into whatever is freed.
    if (!m_checkpointPending)
        return;
    if (store.checkpoint()) {
        m_checkpointPending = false;
        LogLine("database.checkpointed").add("database", m_target.describe());
    }
}
