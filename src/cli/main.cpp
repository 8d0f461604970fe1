#include "commands.h"

#include <QCoreApplication>
#include <QTextStream>

#include <buildsettings.h>

namespace {

struct Command
{
    const char *name;
    const char *synopsis;
    int (*run)(const QStringList &);
};

constexpr Command commands[] = {
    {"list",
     "list provinces | districts ID | neighbourhoods ID | maks-provinces | maks-districts ID |\n"
     "       maks-neighbourhoods ID | streets ID | doors ID",
     listCommand},
    {"parcel", "parcel MAHALLE_ID ADA PARSEL", parcelCommand},
    {"repair", "repair IN… [-o OUT]", repairCommand},
    {"download", "download MAHALLE_ID ADA PARSEL FORMAT [-o DIR]", downloadCommand},
};

void printUsage(QTextStream &out)
{
    out << "Usage: zemvista-cli COMMAND [ARGUMENTS]\n\nCommands:\n";
    for (const Command &command : commands) out << "  " << command.synopsis << "\n";
    out << "\nRun zemvista-cli COMMAND --help for the options of a command.\n";
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zemvista-cli"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(BuildSettings::version));

    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty() || arguments.first() == u"--help" || arguments.first() == u"-h") {
        QTextStream out(arguments.isEmpty() ? stderr : stdout);
        printUsage(out);
        return arguments.isEmpty() ? 1 : 0;
    }
    if (arguments.first() == u"--version") {
        QTextStream(stdout) << "zemvista-cli " << BuildSettings::version << "\n";
        return 0;
    }
    for (const Command &command : commands) {
        if (arguments.first() == QLatin1String(command.name))
            return command.run(arguments);
    }
    QTextStream err(stderr);
    err << "zemvista-cli: unknown command '" << arguments.first() << "'\n\n";
    printUsage(err);
    return 1;
}
