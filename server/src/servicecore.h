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
    // Throws StartError for a malformed database URL.
    ServiceCore(ServerSettings settings, const Clock &clock);
    ~ServiceCore();

    // Applies the schema steps and creates the first administrator when there is no user yet.
    // Throws StartError when the database cannot be opened or is newer than the program.
    [[nodiscard]] QCoro::Task<> open();

    [[nodiscard]] const ServerSettings &settings() const { return m_settings; }
    [[nodiscard]] const Clock &clock() const { return m_clock; }
    [[nodiscard]] Database &database() { return *m_database; }
    [[nodiscard]] PasswordHasher &hasher() { return *m_hasher; }
    [[nodiscard]] AccountService &accounts() { return *m_accounts; }

private:
    const ServerSettings m_settings;
    const Clock &m_clock;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<PasswordHasher> m_hasher;
    std::unique_ptr<AccountService> m_accounts;
};
