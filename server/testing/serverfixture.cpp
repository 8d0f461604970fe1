#include "serverfixture.h"

#include "blockingwait.h"
#include "crypto.h"
#include "database.h"
#include "databasetarget.h"
#include "postgrescluster.h"
#include "zemvistaserver.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <atomic>

#include <unistd.h>

namespace {

const Actor testActor{u"test"_qs, {}, {}};
std::atomic<int> databaseSerial{0};

// A database of the cluster with the schema brought up to date, once per test program: each
// fixture's database is a copy of it, which is far quicker than migrating every one.
QString migratedTemplate(PostgresCluster &cluster, QString *error)
{
    static QString name;
    static QString failure;
    if (!name.isEmpty() || !failure.isEmpty()) {
        *error = failure;
        return name;
    }
    const QString candidate = u"zemvista_template_%1"_qs.arg(getpid());
    const QString url = cluster.createDatabase(candidate);
    std::optional<DatabaseTarget> target;
    if (url.isEmpty())
        failure = cluster.errorString();
    else
        target = DatabaseTarget::parse(url, QString(), &failure);
    if (target) {
        try {
            Database database(*target, 1);
            auto job = database.run(
                [](Store &store) { return store.migrate(Store::SchemaChange::Create); });
            blockingWait(std::move(job));
            database.stop();
            name = candidate;
        } catch (const std::exception &migration) {
            failure = QString::fromUtf8(migration.what());
        }
    }
    *error = failure;
    return name;
}

}  // namespace

ServerFixture::ServerFixture(Backend backend) : ServerFixture(backend, testSettings()) {}

ServerFixture::ServerFixture(Backend backend, ServerSettings settings)
    : m_backend(backend), m_settings(std::move(settings))
{
    Q_UNUSED(Crypto::initialise());
    if (m_settings.dataDir.isEmpty())
        m_settings.dataDir = m_dataDir.path();
}

ServerFixture::~ServerFixture()
{
    stop();
}

ServerFixture::Backend ServerFixture::backendFromEnvironment()
{
    return qEnvironmentVariable("ZEMVISTA_TEST_DATABASE") == u"postgresql"_qs ? Backend::Postgresql
                                                                              : Backend::Sqlite;
}

ServerSettings ServerFixture::testSettings()
{
    ServerSettings settings;
    settings.listen = u"127.0.0.1:0"_qs;
    settings.hashCost = HashCost::cheapest();
    settings.passwordMinLength = 1;
    settings.databaseConnections = 2;
    return settings;
}

bool ServerFixture::prepareDatabase()
{
    if (m_backend == Backend::Sqlite || !m_settings.databaseUrl.isEmpty())
        return true;
    PostgresCluster *cluster = PostgresCluster::shared(&m_error);
    if (!cluster) {
        m_postgresqlMissing = PostgresCluster::binDir().isEmpty();
        return false;
    }
    const QString templateName = migratedTemplate(*cluster, &m_error);
    if (templateName.isEmpty())
        return false;
    m_settings.databaseUrl = cluster->createDatabase(
        u"zemvista_test_%1_%2"_qs.arg(getpid()).arg(databaseSerial++), templateName);
    if (m_settings.databaseUrl.isEmpty()) {
        m_error = cluster->errorString();
        return false;
    }
    return true;
}

bool ServerFixture::start()
{
    stop();
    m_error.clear();
    if (!prepareDatabase())
        return false;
    try {
        m_server = std::make_unique<ZemvistaServer>(m_settings, m_clock);
        blockingWait(m_server->start());
    } catch (const std::exception &error) {
        m_error = QString::fromUtf8(error.what());
        m_server.reset();
        return false;
    }
    return true;
}

void ServerFixture::stop()
{
    if (!m_server)
        return;
    blockingWait(m_server->stop(std::chrono::seconds(10)));
    m_server.reset();
}

QString ServerFixture::origin() const
{
    return m_server ? m_server->origin() : QString();
}

quint16 ServerFixture::port() const
{
    return m_server ? m_server->port() : 0;
}

bool ServerFixture::addUser(const QString &username, const QString &password, const QString &role,
                            const QString &displayName, const QString &email)
{
    NewUser user;
    user.username = username;
    user.password = password;
    user.role = role;
    user.displayName = displayName;
    user.email = email;
    return !blockingWait(m_server->core().accounts().addUser(user, testActor));
}

bool ServerFixture::setPassword(const QString &username, const QString &password)
{
    return !blockingWait(m_server->core().accounts().setPassword(username, password, testActor));
}

bool ServerFixture::resetPassword(const QString &username, const QString &password)
{
    PasswordChange change;
    change.after = PasswordState::Temporary;
    return !blockingWait(
        m_server->core().accounts().setPassword(username, password, testActor, change));
}

bool ServerFixture::settleInitialPassword()
{
    return execute(
        QStringLiteral("UPDATE users SET must_change_password = 0"
                       " WHERE username_key = 'admin'"));
}

bool ServerFixture::setActive(const QString &username, bool active)
{
    return !blockingWait(m_server->core().accounts().setActive(username, active, testActor));
}

bool ServerFixture::revokeSessions(const QString &username)
{
    return std::holds_alternative<int>(
        blockingWait(m_server->core().accounts().revokeSessions(username, testActor)));
}

bool ServerFixture::unlock(const QString &username)
{
    return !blockingWait(m_server->core().accounts().unlock(username, testActor));
}

bool ServerFixture::execute(const QString &sql)
{
    QString error;
    const auto target = DatabaseTarget::parse(m_settings.databaseUrl, m_settings.dataDir, &error);
    if (!target)
        return false;
    const QString connection = u"fixture-raw"_qs;
    bool ok = false;
    {
        const bool sqlite = target->kind == DatabaseTarget::Kind::Sqlite;
        QSqlDatabase database =
            QSqlDatabase::addDatabase(sqlite ? u"QSQLITE"_qs : u"QPSQL"_qs, connection);
        if (sqlite) {
            database.setDatabaseName(target->sqlitePath);
        } else {
            database.setHostName(target->host);
            database.setDatabaseName(target->name);
            database.setUserName(target->user);
        }
        ok = database.open() && QSqlQuery(database).exec(sql);
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}
