// zemvista-server: the program's backend service and its admin tool.
#include "commandline.h"
#include "crypto.h"

#include <QCoreApplication>
#include <QTextStream>

#include <buildsettings.h>

#include <sys/stat.h>

namespace {

// The caller picks the stream: stdout for an explicit --help, stderr when no command was given.
void printUsage(QTextStream &out)
{
    out << "Usage: zemvista-server COMMAND [OPTIONS]\n\n"
           "Commands:\n"
           "  serve [--listen ADDR:PORT] [--tls-cert FILE --tls-key FILE]\n"
           "                         run the service (loopback 127.0.0.1:8090 by default)\n"
           "  migrate                create the database schema or bring it up to date\n"
           "  user add NAME [--display-name TEXT] [--email ADDRESS] [--role admin|user]\n"
           "                         add a user; the password is read from standard input\n"
           "  user passwd NAME       set a user's password (from standard input)\n"
           "  user disable NAME      disable a user and end their sessions\n"
           "  user enable NAME       enable a disabled user\n"
           "  user unlock NAME       clear the failed sign-ins that lock a user's name\n"
           "  user revoke NAME       end every session of a user\n"
           "  user list              list the users\n"
           "  healthcheck [--listen ADDR:PORT] [--config FILE]\n"
           "                         ask the running service for GET /healthz: exit status 0\n"
           "                         when it answers 200, 1 otherwise\n\n"
           "Every command takes --data DIR (the data folder: SQLite database and settings file)\n"
           "and --database URL (PostgreSQL instead of SQLite). Run zemvista-server COMMAND --help\n"
           "for all options and their defaults.\n";
}

}  // namespace

int main(int argc, char *argv[])
{
    // The data folder holds password hashes and session digests: nothing created is readable
    // by others.
    umask(077);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"zemvista-server"_qs);
    QCoreApplication::setApplicationVersion(QString::fromLatin1(BuildSettings::version));
    // A QT_MESSAGE_PATTERN set in the environment wins. Otherwise each message gets a timestamp,
    // plus a prefix for warnings and critical messages.
    if (qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN"))
        qSetMessagePattern(
            u"%{time yyyy-MM-ddTHH:mm:ss.zzz} %{if-warning}warning: %{endif}"
            "%{if-critical}error: %{endif}%{message}"_qs);
    // Runs before any command is dispatched; failure exits with status 1.
    if (!Crypto::initialise())
        return fail(u"libsodium could not be initialised"_qs);

    // mid(1) drops the program path, so arguments[0] is the subcommand. Each command receives the
    // whole list and counts it as its first positional argument.
    const QStringList arguments = app.arguments().mid(1);
    // Only the first argument is checked, so "serve --help" reaches the subcommand's own help.
    // With no arguments the usage goes to stderr and the status is 2.
    if (arguments.isEmpty() || arguments.first() == u"--help"_qs || arguments.first() == u"-h"_qs) {
        QTextStream out(arguments.isEmpty() ? stderr : stdout);
        printUsage(out);
        return arguments.isEmpty() ? 2 : 0;
    }
    // Recognised only as the first argument.
    if (arguments.first() == u"--version"_qs) {
        QTextStream(stdout) << "zemvista-server " << BuildSettings::version << "\n";
        return 0;
    }
    // The return value of each subcommand becomes the process exit status.
    if (arguments.first() == u"serve"_qs)
        return serveCommand(arguments);
    if (arguments.first() == u"migrate"_qs)
        return migrateCommand(arguments);
    if (arguments.first() == u"user"_qs)
        return userCommand(arguments);
    if (arguments.first() == u"healthcheck"_qs)
        return healthcheckCommand(arguments);
    // fail returns 1, but an unknown command exits 2, like the other usage errors.
    fail(u"unknown command '%1' (see zemvista-server --help)"_qs.arg(arguments.first()));
    return 2;
}
