// zemvista-server user add|passwd|disable|enable|unlock|revoke|list: administration on the same
// data as a running server (SQLite allows both at once; the server sees each change at its next
// request).
#include "blockingwait.h"
#include "commandline.h"
#include "servicecore.h"

#include <QDateTime>
#include <QTextStream>

namespace {

// The actor passed to every change this tool makes: via is "cli" and name and address stay empty,
// so its log entries carry neither an actor nor an addr field.
const Actor cliActor{u"cli"_qs, {}, {}};

// Renders a millisecond timestamp as local date and minute; an empty optional, a user never seen,
// prints "never".
QString formatTime(const std::optional<qint64> &ms)
{
    if (!ms)
        return u"never"_qs;
    return QDateTime::fromMSecsSinceEpoch(*ms).toString(u"yyyy-MM-dd HH:mm"_qs);
}

// Prints one left-aligned table to standard output, a header row and then one row per summary in
// the order given. Each column is as wide as its longest cell plus two spaces, so a NAME column
// whose longest entry is "ayşe" (4) pads every cell to 6. NOTE is filled only for users still
// marked to change their password. Always returns 0, which userCommand passes on as the exit code.
int printList(const QList<UserSummary> &users)
{
    QList<QStringList> rows = {{u"NAME"_qs, u"ROLE"_qs, u"ACTIVE"_qs, u"SESSIONS"_qs,
                                u"LAST SEEN"_qs, u"DISPLAY NAME"_qs, u"E-MAIL"_qs, u"NOTE"_qs}};
    for (const UserSummary &summary : users) {
        const UserRecord &user = summary.user;
        rows.append({user.username, user.role, user.active ? u"yes"_qs : u"no"_qs,
                     QString::number(summary.openSessions), formatTime(summary.lastSeenAt),
                     user.displayName, user.email,
                     user.mustChangePassword ? u"initial password"_qs : QString()});
    }
    QList<qsizetype> widths(rows.first().size(), 0);
    for (const QStringList &row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) widths[i] = qMax(widths[i], row[i].size());
    }
    QTextStream out(stdout);
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) line += row[i].leftJustified(widths[i] + 2);
        // trimmed drops the padding after the last cell, so no line ends in blanks.
        out << line.trimmed() << "\n";
    }
    return 0;
}

}  // namespace

// Runs one user action and returns the exit code: 0 on success, 2 for a missing or unknown action
// or a wrong count of positional words, otherwise the code from parseCommand or fail. The action
// word is read before parsing because it decides which options the parser learns and how many
// positional words are expected.
int userCommand(const QStringList &arguments)
{
    const QString action = arguments.value(1);
    QCommandLineParser parser;
    const QCommandLineOption displayName(u"display-name"_qs, u"Name shown for the user."_qs,
                                         u"TEXT"_qs);
    const QCommandLineOption email(u"email"_qs, u"E-mail address of the user."_qs, u"ADDRESS"_qs);
    const QCommandLineOption role(u"role"_qs, u"admin or user (default user)."_qs, u"ROLE"_qs,
                                  u"user"_qs);
    // Only a bare --help as the action prints this overview; "add --help" goes on to parseCommand
    // with the add options registered.
    if (action == u"--help"_qs || action == u"-h"_qs) {
        QTextStream(stdout)
            << "Usage: zemvista-server user ACTION [OPTIONS]\n\n"
               "Actions:\n"
               "  add NAME [--display-name TEXT] [--email ADDRESS] [--role admin|user]\n"
               "                   add a user; the password is read from standard input\n"
               "  passwd NAME      set a user's password (from standard input)\n"
               "  disable NAME     disable a user and end their sessions\n"
               "  enable NAME      enable a disabled user\n"
               "  unlock NAME      clear the failed sign-ins that lock a user's name\n"
               "  revoke NAME      end every session of a user\n"
               "  list             list the users\n\n"
               "Run zemvista-server user ACTION --help for all options and their defaults.\n";
        return 0;
    }
    QString synopsis;
    // expected counts every positional word the parser returns, with the name third (index 2);
    // list takes no name, so it expects one fewer.
    int expected = 3;
    if (action == u"add"_qs) {
        parser.addOption(displayName);
        parser.addOption(email);
        parser.addOption(role);
        synopsis = u"user add NAME [--display-name TEXT] [--email ADDRESS] [--role admin|user]"_qs;
    } else if (action == u"passwd"_qs || action == u"disable"_qs || action == u"enable"_qs ||
               action == u"unlock"_qs || action == u"revoke"_qs) {
        synopsis = u"user %1 NAME"_qs.arg(action);
    } else if (action == u"list"_qs) {
        synopsis = u"user list"_qs;
        expected = 2;
    } else {
        fail(action.isEmpty() ? u"user needs an action: add, passwd, disable, enable, unlock, "
                                "revoke or list"_qs
                              : u"unknown user action '%1'"_qs.arg(action));
        return 2;
    }
    synopsis += u" [--data DIR] [--database URL] [OPTIONS]"_qs;

    int exitCode = 0;
    const auto settings =
        parseCommand(parser, arguments, SettingsLoader::Scope::Admin, synopsis, &exitCode);
    // No settings means parsing stopped; exitCode is the code parseCommand set, returned
    // unchanged.
    if (!settings)
        return exitCode;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != expected) {
        fail(u"usage: zemvista-server "_qs + synopsis);
        return 2;
    }
    const QString name = positional.value(2);

    // The tool works on a copy of the settings held to one database connection and one hashing
    // thread.
    ServerSettings adminSettings = *settings;
    adminSettings.databaseConnections = 1;
    adminSettings.hashThreads = 1;
    SystemClock clock;
    try {
        ServiceCore core(adminSettings, clock);
        // The admin tool may start a new database, never change the schema under a server.
        blockingWait(core.open(Store::SchemaChange::Create));
        AccountService &accounts = core.accounts();
        const auto problemText = [&](AccountProblem problem) {
            return describe(problem, name, settings->passwordMinLength);
        };

        if (action == u"list"_qs)
            return printList(blockingWait(accounts.listUsers(settings->refreshTokenTtlMs)));
        if (action == u"add"_qs || action == u"passwd"_qs) {
            // For passwd the user is looked up before the password is read, so a missing name is
            // reported without first asking for a password.
            if (action == u"passwd"_qs && !blockingWait(accounts.findUser(name)))
                return fail(problemText(AccountProblem::NoSuchUser));
            QString error;
            const auto password = readPassword(name, &error);
            if (!password)
                return fail(error);
            std::optional<AccountProblem> problem;
            if (action == u"add"_qs) {
                NewUser user;
                user.username = name;
                user.displayName = parser.value(displayName);
                user.email = parser.value(email);
                user.role = parser.value(role);
                user.password = *password;
                problem = blockingWait(accounts.addUser(user, cliActor));
            } else {
                problem = blockingWait(accounts.setPassword(name, *password, cliActor));
            }
            if (problem)
                return fail(problemText(*problem));
            QTextStream(stdout) << (action == u"add"_qs ? "added " : "password set for ") << name
                                << "\n";
            return 0;
        }
        if (action == u"unlock"_qs) {
            if (const auto problem = blockingWait(accounts.unlock(name, cliActor)))
                return fail(problemText(*problem));
            QTextStream(stdout) << "unlocked " << name << "\n";
            return 0;
        }
        if (action == u"revoke"_qs) {
            const auto revoked = blockingWait(accounts.revokeSessions(name, cliActor));
            // revoked holds the count or the problem; once the problem branch is ruled out,
            // std::get<int> cannot throw.
            if (const auto *problem = std::get_if<AccountProblem>(&revoked))
                return fail(problemText(*problem));
            QTextStream(stdout) << "ended " << std::get<int>(revoked) << " session(s) of " << name
                                << "\n";
            return 0;
        }
        // The action checks above let only enable and disable reach this point, so any action but
        // "enable" disables.
        const bool enable = action == u"enable"_qs;
        if (const auto problem = blockingWait(accounts.setActive(name, enable, cliActor)))
            return fail(problemText(*problem));
        QTextStream(stdout) << (enable ? "enabled " : "disabled ") << name << "\n";
        return 0;
    } catch (const std::exception &error) {
        return fail(QString::fromUtf8(error.what()));
    }
}
