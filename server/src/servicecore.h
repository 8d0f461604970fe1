// What the running service and the admin tool share: the database with its schema brought up
// to date, the password hasher and the rules of user accounts, including the first
// administrator that the first use of a database creates.
#pragma once

#include "accountservice.h"
#include "clock.h"
#include "database.h"
#include "passwordhasher.h"
#include "serversettings.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <stdexcept>

// Why the service or a command could not start, as one line for stderr.
class StartError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    explicit StartError(const QString &reason) : std::runtime_error(reason.toStdString()) {}
};

class ServiceCore final
{
    Q_DISABLE_COPY_MOVE(ServiceCore)

public:
    // Throws StartError for a malformed database URL. The schema steps are the program's own
    // unless a test gives others.
    ServiceCore(ServerSettings settings, const Clock &clock,
                Store::SchemaSteps schemaSteps = Store::schemaSteps());
    ~ServiceCore();

    // Checks the schema, creates or brings it up to date as far as `allowed` lets it, then
    // creates the first administrator when there is no user yet. Throws StartError when the
    // database cannot be opened, is newer than the program, needs a change that is not
    // allowed, or is an existing SQLite file that is empty or some other program's (a new
    // SQLite database is made only where there is no file).
    [[nodiscard]] QCoro::Task<Store::Migration> open(Store::SchemaChange allowed);

    [[nodiscard]] const ServerSettings &settings() const { return m_settings; }
    [[nodiscard]] const Clock &clock() const { return m_clock; }
    [[nodiscard]] Database &database() { return *m_database; }
    [[nodiscard]] PasswordHasher &hasher() { return *m_hasher; }
    [[nodiscard]] AccountService &accounts() { return *m_accounts; }

private:
    const ServerSettings m_settings;
    const Clock &m_clock;
    const Store::SchemaSteps m_schemaSteps;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<PasswordHasher> m_hasher;
    std::unique_ptr<AccountService> m_accounts;
};
