#include "servicecore.h"

#include "serverlog.h"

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

ServiceCore::ServiceCore(ServerSettings settings, const Clock &clock)
    : m_settings(std::move(settings)), m_clock(clock)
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

QCoro::Task<> ServiceCore::open()
{
    Store::Migration migration;
    try {
        auto job = m_database->run([](Store &store) { return store.migrate(); });
        migration = co_await std::move(job);
    } catch (const std::exception &error) {
        throw StartError(QString::fromUtf8(error.what()));
    }
    if (migration.from != migration.to) {
        LogLine("schema.migrated")
            .add("from", migration.from)
            .add("to", migration.to)
            .add("database", m_database->target().describe());
    }
    auto creation = m_accounts->ensureInitialAdmin();
    co_await std::move(creation);
}
