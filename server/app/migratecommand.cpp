// zemvista-server migrate: brings the database schema up to date (or creates it), the one
// command that changes the schema of a database that serve or the admin tool would refuse.
#include "blockingwait.h"
#include "commandline.h"
#include "servicecore.h"

#include <QTextStream>

int migrateCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    int exitCode = 0;
    const auto settings =
        parseCommand(parser, arguments, SettingsLoader::Scope::Admin,
                     u"migrate [--data DIR] [--database URL] [OPTIONS]"_qs, &exitCode);
    if (!settings)
        return exitCode;
    if (parser.positionalArguments().size() != 1)
        return fail(u"migrate takes no arguments besides options"_qs);
    ServerSettings adminSettings = *settings;
    adminSettings.databaseConnections = 1;
    adminSettings.hashThreads = 1;
    SystemClock clock;
    try {
        ServiceCore core(adminSettings, clock);
        const Store::Migration migration = blockingWait(core.open(Store::SchemaChange::Upgrade));
        QTextStream out(stdout);
        if (migration.from == migration.to)
            out << "the database schema is at version " << migration.to << " already\n";
        else if (migration.from == 0)
            out << "created the database schema, version " << migration.to << "\n";
        else
            out << "brought the database schema from version " << migration.from << " to "
                << migration.to << "\n";
        return 0;
    } catch (const std::exception &error) {
        return fail(QString::fromUtf8(error.what()));
    }
}
