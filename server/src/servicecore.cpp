#include "servicecore.h"

#include "serverlog.h"

#include <QFileInfo>

namespace {

DatabaseTarget targetOf(const ServerSettings &settings)
{
    QString error;
    const auto target = DatabaseTarget::parse(settings.databaseUrl, settings.dataDir, &error);
    if (!target)
        throw StartError(error);
    return *target;
}

}  // namespace

ServiceCore::ServiceCore(ServerSettings settings, const Clock &clock,
                         Store::SchemaSteps schemaSteps)
    : m_settings(std::move(settings)), m_clock(clock), m_schemaSteps(std::move(schemaSteps))
{
    m_database = std::make_unique<Database>(targetOf(m_settings), m_settings.databaseConnections);
    m_hasher = std::make_unique<PasswordHasher>(m_settings.hashCost, m_settings.hashThreads,
                                                m_settings.hashQueue);
    m_accounts = std::make_unique<AccountService>(*m_database, *m_hasher, m_clock,
                                                  m_settings.passwordMinLength,
                                                  m_settings.initialAdminPassword);
}

ServiceCore::~ServiceCore()
{
    m_database->stop();
}

QCoro::Task<Store::Migration> ServiceCore::open(Store::SchemaChange allowed)
{
    const DatabaseTarget &target = m_database->target();
    if (target.kind == DatabaseTarget::Kind::Sqlite) {
        // SQLite takes an empty file for a new database: a truncated or emptied one would come
        // back as a new installation with the initial administrator.
        const QFileInfo file(target.sqlitePath);
        const QFileInfo log(target.sqlitePath + u"-wal"_qs);
        if (file.exists() && file.size() == 0 && !(log.exists() && log.size() > 0)) {
            throw StartError(
                u"the database file %1 exists but is empty: it is not a "
                "zemvista-server database. Restore it from a backup, or remove it "
                "to start a new installation"_qs.arg(target.sqlitePath));
        }
    }
    Store::Migration migration;
    try {
        auto job = m_database->run([allowed, steps = m_schemaSteps](Store &store) {
            return store.migrate(allowed, steps);
        });
        migration = co_await std::move(job);
    } catch (const std::exception &error) {
        throw StartError(QString::fromUtf8(error.what()));
    }
    if (migration.from != migration.to) {
        LogLine("schema.migrated")
            .add("from", migration.from)
            .add("to", migration.to)
            .add("database", target.describe());
    }
    auto creation = m_accounts->ensureInitialAdmin();
    co_await std::move(creation);
    co_return migration;
}
