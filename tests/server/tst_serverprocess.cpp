// The zemvista-server program as an operator runs it: the user commands (also beside a running
// server on the same data), --help, bad settings, SIGTERM and SIGINT with a request in flight,
// and a kill -9 in the middle of a telemetry load losing no event that was answered 202.
#include "serverclient.h"
#include "serverfixture.h"
#include "servertestmain.h"

#include "blockingwait.h"
#include "database.h"
#include "databasetarget.h"
#include "postgrescluster.h"
#include "store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <unistd.h>

namespace {

// The path is set at build time; initTestCase fails the whole suite if no file is there.
const QString program = QStringLiteral(ZEMVISTA_SERVER_PROGRAM);

// The outcome of one finished run of the program, filled in by run().
struct Run
{
    // The exit code when the process ended normally. It is -1 when a signal ended it or when the
    // 60 s wait ran out, so a crash never compares equal to an expected status.
    int status = -1;
    QString out;
    QString err;
};

// The last line of stderr without the log lines that precede it.
QString reason(const Run &run)
{
    // Only the lines that carry no " event=" are kept, so the structured log lines drop out. For
    // example, "t event=admin.x\nzemvista-server: no user named 'yok'\n" gives just the second
    // line.
    QStringList lines = run.err.split(u'\n', Qt::SkipEmptyParts);
    lines.removeIf([](const QString &line) { return line.contains(u" event="_qs); });
    return lines.join(u'\n');
}

}  // namespace

// Each slot runs the server binary as a child process, and all of them share the data directory
// m_data, so the slots depend on one another in the order they are declared. For example, ayse and
// mehmet are added in userCommands and are expected again in its list output. An empty
// m_databaseUrl means the program's own SQLite file in that directory; initTestCase fills it in
// when the environment selects PostgreSQL.
class TestServerProcess : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    // Passed as --database to every command and server this fixture starts; empty leaves the
    // program to choose from --data alone.
    QString m_databaseUrl;

    // The options that point a command at the shared data: --data always, --database only when a
    // PostgreSQL URL was set.
    QStringList dataOptions() const
    {
        QStringList options{u"--data"_qs, m_data.path()};
        if (!m_databaseUrl.isEmpty())
            options << u"--database"_qs << m_databaseUrl;
        return options;
    }

    // Runs one command to completion with the given standard input.
    Run run(const QStringList &arguments, const QByteArray &input = {})
    {
        QProcess process;
        process.start(program, arguments);
        process.write(input);
        // Closing stdin after the input gives the program end-of-file, so an empty input reaches
        // "no password on standard input" instead of blocking until the timeout.
        process.closeWriteChannel();
        Run result;
        if (!process.waitForFinished(60000)) {
            // On timeout the child is killed and reaped, and the default Run with status -1 and
            // empty output is returned.
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // Builds "user ACTION ARGS --data DIR [--database URL]", so the data options always come after
    // the user's own arguments.
    Run user(const QStringList &arguments, const QByteArray &input = {})
    {
        return run(QStringList{u"user"_qs} + arguments + dataOptions(), input);
    }

    // Starts "serve" on a free loopback port; returns its origin.
    QString serve(QProcess &process, const QStringList &extra = {})
    {
        // Port 0 lets the system pick a free port. The origin is read from the first stdout line,
        // which the server prints as "listening on ORIGIN".
        process.start(program, QStringList{u"serve"_qs, u"--listen"_qs, u"127.0.0.1:0"_qs} +
                                   dataOptions() + extra);
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        // Reads until a full line arrives, 30 s pass, or the process exits, in one-second slices.
        while (!out.contains('\n') && timer.elapsed() < 30000) {
            process.waitForReadyRead(1000);
            out += process.readAllStandardOutput();
            // A server that refused to start ends here with no line, so the caller sees an empty
            // origin quickly instead of after 30 s.
            if (process.state() == QProcess::NotRunning)
                break;
        }
        const auto match =
            QRegularExpression(u"listening on (\\S+)"_qs).match(QString::fromUtf8(out));
        // The captured origin, or an empty string; callers check isEmpty before using it.
        return match.hasMatch() ? match.captured(1) : QString();
    }

    // One statement on a database through a connection of the test's own.
    static bool execute(const QString &databaseUrl, const QString &dataDir, const QString &sql)
    {
        // The test opens its own connection named "raw" to the database, separate from the
        // program's, to change the data underneath it.
        QString error;
        const auto target = DatabaseTarget::parse(databaseUrl, dataDir, &error);
        bool ok = false;
        {
            // The target kind chooses between the Qt SQLite driver with a file path and the
            // PostgreSQL driver with host, name and user.
            const bool sqlite = target->kind == DatabaseTarget::Kind::Sqlite;
            QSqlDatabase database =
                QSqlDatabase::addDatabase(sqlite ? u"QSQLITE"_qs : u"QPSQL"_qs, u"raw"_qs);
            if (sqlite) {
                database.setDatabaseName(target->sqlitePath);
            } else {
                database.setHostName(target->host);
                // A non-positive port leaves the driver's default port in place.
                if (target->port > 0)
                    database.setPort(target->port);
                database.setDatabaseName(target->name);
                database.setUserName(target->user);
            }
            ok = database.open();
            QSqlQuery query(database);
            // The query runs only when open succeeded, and either failure is logged along with the
            // driver's error text.
            ok = ok && query.exec(sql);
            if (!ok)
                qWarning() << query.lastError().text() << database.lastError().text();
        }
        // This call comes after the inner block so that the QSqlDatabase and QSqlQuery handles are
        // already destroyed; Qt warns when a connection is removed while a handle still uses it.
        QSqlDatabase::removeDatabase(u"raw"_qs);
        return ok;
    }

    // Counts the stored events through the project's own Database/Store layer on the same target
    // as the server. blockingWait waits until the job yields its EventCounts.
    EventCounts countEvents()
    {
        QString error;
        const auto target = DatabaseTarget::parse(m_databaseUrl, m_data.path(), &error);
        Database database(*target, 1);
        auto job = database.run([](Store &store) { return store.countEvents(); });
        return blockingWait(std::move(job));
    }

private Q_SLOTS:
    // Under PostgreSQL a fixture probe is started for the URL; if it cannot start, every slot is
    // skipped with its error.
    void initTestCase()
    {
        // Every slot starts this binary, so a missing file fails at once instead of in each test.
        QVERIFY(QFile::exists(program));
        if (ServerFixture::backendFromEnvironment() == ServerFixture::Backend::Postgresql) {
            ServerFixture probe(ServerFixture::Backend::Postgresql);
            if (!probe.start())
                QSKIP(qPrintable(probe.errorString()));
            m_databaseUrl = probe.databaseUrl();
        }
    }

    // The user subcommands run in sequence on one data set; each case relies on the state the
    // earlier ones left behind.
    void userCommands()
    {
        // The password is the single line on stdin. The display name and email go on the command
        // line.
        Run added = user({u"add"_qs, u"ayse"_qs, u"--display-name"_qs, u"Ayşe Yılmaz"_qs,
                          u"--email"_qs, u"ayse@example.org"_qs},
                         "gizli-parola\n");
        QCOMPARE(added.status, 0);
        QCOMPARE(added.out, u"added ayse\n"_qs);
        // The audit line goes to stderr with via=cli, apart from the "added" message on stdout.
        QVERIFY2(added.err.contains(u"event=admin.user_added user=ayse via=cli"_qs),
                 qPrintable(added.err));

        // A case's expected text is compared with stdout when status is 0 and with reason()
        // otherwise.
        struct Case
        {
            QStringList arguments;
            QByteArray input;
            int status;
            QString expected;  // stdout on success, the reason on failure
        };
        // The order matters. AYSE is refused because ayse exists, so names clash regardless of
        // case. mehmet has no sessions to end because it never signed in. The passwd line ending
        // in "\r\n" must be stored without the CR, since the login at the end uses
        // "yeni-gizli-parola". Usage errors exit 2 and refused actions exit 1.
        const QList<Case> cases = {
            {{u"add"_qs, u"ayse"_qs},
             "baska-parola\n",
             1,
             u"zemvista-server: a user named 'ayse' exists already"_qs},
            {{u"add"_qs, u"AYSE"_qs},
             "baska-parola\n",
             1,
             u"zemvista-server: a user named 'AYSE' exists already"_qs},
            {{u"add"_qs, u"kisa"_qs},
             "1234567\n",
             1,
             u"zemvista-server: the password needs at least 8 characters"_qs},
            {{u"add"_qs, u"bos"_qs},
             "",
             1,
             u"zemvista-server: no password on standard input (one line expected)"_qs},
            {{u"add"_qs, u"ali veli"_qs},
             "gizli-parola\n",
             1,
             u"zemvista-server: invalid user name 'ali veli': 1 to 64 characters, no blanks or "
             "control characters"_qs},
            {{u"add"_qs, u"rol"_qs, u"--role"_qs, u"root"_qs},
             "gizli-parola\n",
             1,
             u"zemvista-server: the role must be admin or user"_qs},
            {{u"add"_qs, u"mehmet"_qs, u"--role"_qs, u"admin"_qs},
             "yonetici-parola\n",
             0,
             u"added mehmet\n"_qs},
            {{u"passwd"_qs, u"yok"_qs},
             "gizli-parola\n",
             1,
             u"zemvista-server: no user named 'yok'"_qs},
            {{u"passwd"_qs, u"ayse"_qs},
             "kumru\n",
             1,
             u"zemvista-server: the password needs at least 8 characters"_qs},
            {{u"passwd"_qs, u"ayse"_qs}, "yeni-gizli-parola\r\n", 0, u"password set for ayse\n"_qs},
            {{u"disable"_qs, u"ayse"_qs}, {}, 0, u"disabled ayse\n"_qs},
            {{u"enable"_qs, u"yok"_qs}, {}, 1, u"zemvista-server: no user named 'yok'"_qs},
            {{u"revoke"_qs, u"mehmet"_qs}, {}, 0, u"ended 0 session(s) of mehmet\n"_qs},
            {{u"unlock"_qs, u"AYSE"_qs}, {}, 0, u"unlocked AYSE\n"_qs},
            {{u"unlock"_qs, u"yok"_qs}, {}, 1, u"zemvista-server: no user named 'yok'"_qs},
            {{u"delete"_qs, u"ayse"_qs},
             {},
             2,
             u"zemvista-server: unknown user action 'delete'"_qs},
            {{u"disable"_qs},
             {},
             2,
             u"zemvista-server: usage: zemvista-server user disable NAME [--data DIR] "
             "[--database URL] [OPTIONS]"_qs},
        };
        for (const Case &c : cases) {
            const Run result = user(c.arguments, c.input);
            // The joined arguments label a failing case in the message.
            const QString what = c.arguments.join(u' ');
            QVERIFY2(result.status == c.status,
                     qPrintable(what + u": status "_qs + QString::number(result.status) + u" "_qs +
                                result.err));
            // reason() drops the log lines, so a refusal is compared only with its one-line
            // explanation.
            QCOMPARE(c.status == 0 ? result.out : reason(result), c.expected);
        }

        const Run list = user({u"list"_qs});
        QCOMPARE(list.status, 0);
        const QStringList lines = list.out.split(u'\n', Qt::SkipEmptyParts);
        // A header plus three accounts: the built-in admin, ayse and mehmet.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith(u"NAME"_qs));
        // simplified() collapses the column padding, so the table splits on single spaces into its
        // fields.
        const auto fields = [&](int line) {
            return lines[line].simplified().split(u' ');
        };
        // The built-in admin account is listed as role admin, and the last column notes that it
        // still has its initial password.
        QCOMPARE(fields(1).mid(0, 4), QStringList({u"admin"_qs, u"admin"_qs, u"yes"_qs, u"0"_qs}));
        QVERIFY(lines[1].endsWith(u"initial password"_qs));
        // ayse shows "no" in the third column because of the disable case above; the display name
        // with its non-ASCII letters appears unchanged.
        QCOMPARE(fields(2).mid(0, 4), QStringList({u"ayse"_qs, u"user"_qs, u"no"_qs, u"0"_qs}));
        QVERIFY(lines[2].contains(u"Ayşe Yılmaz"_qs));
        // Only three fields are checked for mehmet.
        QCOMPARE(fields(3).mid(0, 3), QStringList({u"mehmet"_qs, u"admin"_qs, u"yes"_qs}));
        // No hash or digest reaches the output or the log.
        QVERIFY(!list.out.contains(u"argon2"_qs));
        // Neither the stored hash nor the password text from stdin appears in the "added" audit
        // output.
        QVERIFY(!added.err.contains(u"argon2"_qs) && !added.err.contains(u"gizli"_qs));

        // The new password works through the API of a server on the same data.
        QVERIFY(user({u"enable"_qs, u"ayse"_qs}).status == 0);
        // ayse was enabled again just before this, because a disabled account cannot sign in (see
        // commandsBesideARunningServer).
        QProcess server;
        const QString origin = serve(server);
        QVERIFY(!origin.isEmpty());
        ServerClient client(origin);
        // A successful sign-in proves that passwd, run while no server was up, wrote a hash the
        // server checks with the CR removed.
        QCOMPARE(client.login(u"ayse"_qs, u"yeni-gizli-parola"_qs).status, 200);
        // terminate() sends SIGTERM; the server must exit within 10 s.
        server.terminate();
        QVERIFY(server.waitForFinished(10000));
    }

    // Covers the help output, a bad config file, bad command-line values and an unknown command.
    void helpAndBadSettings()
    {
        const Run help = run({u"serve"_qs, u"--help"_qs});
        QCOMPARE(help.status, 0);
        // The help text is flattened with simplified() so that line wrapping cannot split a
        // "(default …)" marker.
        for (const char *shown :
             {"(default 127.0.0.1:8090)", "(default 15m)", "(default 30d)", "(default 5)",
              "(default 20)", "(default kumru)", "(default 65536)", "(default 32)", "(default 30s)",
              "(default 1m)", "(default 1000)", "(default 64)", "(default auto)"})
            QVERIFY2(help.out.simplified().contains(QLatin1String(shown)), shown);
        // Top-level, subcommand and action help all print usage to stdout and exit 0.
        for (const QStringList &arguments :
             {QStringList{u"--help"_qs}, QStringList{u"user"_qs, u"--help"_qs},
              QStringList{u"user"_qs, u"add"_qs, u"--help"_qs}}) {
            const Run shown = run(arguments);
            QCOMPARE(shown.status, 0);
            QVERIFY2(shown.out.startsWith(u"Usage: zemvista-server"_qs), qPrintable(shown.out));
        }

        QTemporaryDir data;
        QFile conf(data.filePath(u"zemvista-server.conf"_qs));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("# settings\nlogin-limit-per-name = 3\naccess-token-tll = 10m\n");
        conf.close();
        // An unknown setting stops the command with status 1 before it touches the database.
        const Run badFile = run({u"user"_qs, u"list"_qs, u"--data"_qs, data.path()});
        QCOMPARE(badFile.status, 1);
        QCOMPARE(
            reason(badFile),
            u"zemvista-server: %1:3: unknown setting 'access-token-tll'"_qs.arg(conf.fileName()));

        // Each pair is extra serve arguments and the one-line reason expected; every one exits 1
        // before listening.
        const QList<std::pair<QStringList, QString>> refusals = {
            {{u"--listen"_qs, u"somewhere"_qs},
             u"zemvista-server: invalid listen address 'somewhere' (expected ADDR:PORT, e.g. "
             "127.0.0.1:8090)"_qs},
            {{u"--access-token-ttl"_qs, u"soon"_qs},
             u"zemvista-server: --access-token-ttl: invalid access-token-ttl 'soon': expected a "
             "duration such as 90s, 15m, 8h or 30d"_qs},
            {{u"--tls-cert"_qs, u"/nonexistent.pem"_qs},
             u"zemvista-server: --tls-cert and --tls-key go together"_qs},
            {{u"--database"_qs, u"mysql://x/y"_qs},
             u"zemvista-server: the database URL must start with postgresql:// or sqlite: (got "
             "mysql:)"_qs},
        };
        // A fresh, empty data directory, so no earlier state affects the settings checks.
        QTemporaryDir empty;
        for (const auto &[arguments, expected] : refusals) {
            const Run refused =
                run(QStringList{u"serve"_qs, u"--data"_qs, empty.path()} + arguments);
            QCOMPARE(refused.status, 1);
            QCOMPARE(reason(refused), expected);
        }
        // An unknown command exits 2, like the usage errors, not 1.
        const Run unknown = run({u"frobnicate"_qs});
        QCOMPARE(unknown.status, 2);
    }

    // Schema creation and upgrade happen through the migrate command; "serve --migrate never" and
    // the admin tool refuse a database without a current schema.
    void schemaChangesAreTheMigrateCommands()
    {
        QTemporaryDir data;
        // Its own database: this one is made out of date below.
        QString databaseUrl;
        // Under PostgreSQL a database named with the process id is created for this slot alone, so
        // making it out of date does not disturb the shared one. Under SQLite the fresh data
        // directory is enough.
        if (!m_databaseUrl.isEmpty()) {
            QString error;
            PostgresCluster *cluster = PostgresCluster::shared(&error);
            QVERIFY2(cluster, qPrintable(error));
            databaseUrl = cluster->createDatabase(u"zemvista_migrate_%1"_qs.arg(getpid()));
            QVERIFY2(!databaseUrl.isEmpty(), qPrintable(cluster->errorString()));
        }
        // Runs a command with this slot's own data options instead of the fixture's.
        const auto command = [&](const QStringList &arguments) {
            QStringList options{u"--data"_qs, data.path()};
            if (!databaseUrl.isEmpty())
                options << u"--database"_qs << databaseUrl;
            return run(arguments + options);
        };
        // Starts serve once and reports either "listening" or the reason it gave on stderr,
        // stopping it in both cases.
        const auto serveOnce = [&](const QStringList &extra) {
            QProcess server;
            QStringList options{u"--data"_qs, data.path()};
            if (!databaseUrl.isEmpty())
                options << u"--database"_qs << databaseUrl;
            server.start(program, QStringList{u"serve"_qs, u"--listen"_qs, u"127.0.0.1:0"_qs} +
                                      options + extra);
            // One read wait of up to 30 s; a server that exits early leaves no "listening on"
            // output.
            server.waitForReadyRead(30000);
            const bool listening = server.readAllStandardOutput().contains("listening on");
            server.terminate();
            server.waitForFinished(10000);
            Run result;
            result.err = QString::fromUtf8(server.readAllStandardError());
            return listening ? u"listening"_qs : reason(result);
        };

        // A new database: serve --migrate never will not make the schema; migrate does.
        QCOMPARE(serveOnce({u"--migrate"_qs, u"never"_qs}),
                 u"zemvista-server: the database has no schema yet; run 'zemvista-server "
                 "migrate' first"_qs);
        // The first migrate creates the schema at the program's latest version; the second is a
        // no-op that says so.
        const Run created = command({u"migrate"_qs});
        QCOMPARE(created.status, 0);
        const int latest = Store::latestSchemaVersion;
        QCOMPARE(created.out, u"created the database schema, version %1\n"_qs.arg(latest));
        const Run again = command({u"migrate"_qs});
        QCOMPARE(again.out, u"the database schema is at version %1 already\n"_qs.arg(latest));
        // With the schema in place, --migrate never no longer blocks the start.
        QCOMPARE(serveOnce({u"--migrate"_qs, u"never"_qs}), u"listening"_qs);

        // An older schema (the previous version's number on today's tables, as a schema of an
        // older program): the admin tool and serve without leave to migrate refuse it and
        // change nothing.
        QVERIFY(execute(databaseUrl, data.path(),
                        u"UPDATE schema_version SET version = %1"_qs.arg(latest - 1)));
        // The UPDATE just above lowered the stored version number by one on today's tables, so
        // both the tool and serve see a schema one version older.
        const QString older =
            u"zemvista-server: the database has schema version %1, older than "
            "this program's %2; run 'zemvista-server migrate' first"_qs.arg(latest - 1)
                .arg(latest);
        const Run list = command({u"user"_qs, u"list"_qs});
        QCOMPARE(list.status, 1);
        QCOMPARE(reason(list), older);
        QCOMPARE(serveOnce({u"--migrate"_qs, u"never"_qs}), older);
        // Only under PostgreSQL, serve with no --migrate option refuses the older schema as well.
        if (!databaseUrl.isEmpty())
            QCOMPARE(serveOnce({}), older);  // auto: PostgreSQL is shared by instances
        // A second refusal after all the attempts shows that none of them upgraded the schema.
        QCOMPARE(command({u"user"_qs, u"list"_qs}).status, 1);
    }

    void emptyOrForeignDatabaseFileIsRefused_data()
    {
        // An empty statement means the test leaves a zero-byte file; any other statement is run on
        // a new SQLite file.
        QTest::addColumn<QByteArray>("statement");  // made into the file; none: an empty file
        QTest::addColumn<QString>("expected");
        QTest::addRow("empty file") << QByteArray()
                                    << u"zemvista-server: the database file %1 exists but is "
                                       "empty: it is not a zemvista-server database. Restore it "
                                       "from a backup, or remove it to start a new "
                                       "installation"_qs;
        QTest::addRow("another program's database")
            << QByteArray("CREATE TABLE notes (id INTEGER PRIMARY KEY)")
            << u"zemvista-server: the database has tables but no schema version: it is not a "
               "zemvista-server database"_qs;
    }

    // A database file that is empty or holds only another program's tables is refused by both user
    // list and serve, and the file is left as it was.
    void emptyOrForeignDatabaseFileIsRefused()
    {
        QFETCH(QByteArray, statement);
        QFETCH(QString, expected);
        // The case concerns the SQLite file in the data directory, so it does not apply under
        // PostgreSQL.
        if (!m_databaseUrl.isEmpty())
            QSKIP("a SQLite file");
        QTemporaryDir data;
        const QString file = data.filePath(u"zemvista-server.sqlite"_qs);
        if (statement.isEmpty()) {
            QFile empty(file);
            QVERIFY(empty.open(QIODevice::WriteOnly));
        } else {
            // The "sqlite:" URL sends execute() to this exact file, creating it with the foreign
            // table.
            QVERIFY(execute(u"sqlite:"_qs + file, data.path(), QString::fromLatin1(statement)));
        }
        for (const QStringList &arguments :
             {QStringList{u"user"_qs, u"list"_qs},
              QStringList{u"serve"_qs, u"--listen"_qs, u"127.0.0.1:0"_qs}}) {
            const Run refused = run(arguments + QStringList{u"--data"_qs, data.path()});
            QCOMPARE(refused.status, 1);
            // Only the empty-file message carries %1, which is filled with the file's path.
            QCOMPARE(reason(refused), expected.contains(u"%1"_qs) ? expected.arg(file) : expected);
        }
        QFileInfo after(file);
        // The empty file stays at zero bytes, so neither command initialised a new database over
        // it.
        QVERIFY(statement.isEmpty() ? after.size() == 0 : after.size() > 0);
    }

    // In a fresh data directory the built-in admin still has its initial password, so serve exits
    // 1 instead of listening on all interfaces.
    void initialPasswordKeepsServeOnLoopback()
    {
        QTemporaryDir data;
        QProcess process;
        process.start(program,
                      {u"serve"_qs, u"--data"_qs, data.path(), u"--listen"_qs, u"0.0.0.0:0"_qs});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 1);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.contains(u"zemvista-server: refusing to listen on 0.0.0.0:0: the "
                              "administrator \"admin\" still has the initial password"_qs),
                 qPrintable(err));
    }

    // A user command run beside a live server on the same data takes effect on that server without
    // a restart.
    void commandsBesideARunningServer()
    {
        QProcess server;
        const QString origin = serve(server);
        QVERIFY2(!origin.isEmpty(), server.readAllStandardError().constData());
        QCOMPARE(user({u"add"_qs, u"zeynep"_qs}, "zeynep-parola\n").status, 0);
        ServerClient client(origin);
        const ApiReply signedIn = client.login(u"zeynep"_qs, u"zeynep-parola"_qs);
        QCOMPARE(signedIn.status, 200);
        const Tokens tokens = ServerClient::tokensOf(signedIn);
        // 202 shows the access token works before the account is disabled.
        QCOMPARE(client.sendQuery(tokens.access).status, 202);

        QCOMPARE(user({u"disable"_qs, u"zeynep"_qs}).status, 0);
        // The token issued before the disable is rejected at once, and a new sign-in is answered
        // 403.
        QCOMPARE(client.sendQuery(tokens.access).status, 401);
        QCOMPARE(client.login(u"zeynep"_qs, u"zeynep-parola"_qs).status, 403);
        server.terminate();
        QVERIFY(server.waitForFinished(10000));
    }

    void signalLetsTheRequestInFlightFinish_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addRow("SIGTERM") << int(SIGTERM);
        QTest::addRow("SIGINT") << int(SIGINT);
    }

    // A stop signal lets the request in flight finish with 200; the process then exits normally
    // with code 0 well within 5 s.
    void signalLetsTheRequestInFlightFinish()
    {
        QFETCH(int, signalNumber);
        QProcess server;
        const QString origin = serve(server);
        QVERIFY(!origin.isEmpty());
        // A sign-in takes a password check of real cost: still running when the signal arrives.
        QNetworkAccessManager network;
        // It signs in as admin with the initial password that the help lists as the default.
        QNetworkRequest request(QUrl(origin + u"/api/auth/login"_qs));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = network.post(
            request, R"({"username":"admin","password":"kumru","deviceId":"d","deviceLabel":"l"})");
        // Barrier: the sign-in's bytes are out before a second request on a connection of its
        // own goes, and the service answers that one only after reading the sign-in.
        bool sent = false;
        // done == all with all > 0 means the whole login body has been written to the socket.
        QObject::connect(reply, &QNetworkReply::uploadProgress, [&sent](qint64 done, qint64 all) {
            sent = sent || (all > 0 && done == all);
        });
        QTRY_VERIFY(sent);
        // The health check's answer marks the point after which the signal is sent.
        std::unique_ptr<QNetworkReply> probe(
            network.get(QNetworkRequest(QUrl(origin + u"/healthz"_qs))));
        QTRY_VERIFY(probe->isFinished());
        // Times only the shutdown, from the signal to the process exit.
        QElapsedTimer timer;
        timer.start();
        ::kill(pid_t(server.processId()), signalNumber);
        QVERIFY(server.waitForFinished(10000));
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        // A normal exit with code 0 means the signal was handled by the program, not by the
        // default action that ends a process.
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
        QTRY_VERIFY(reply->isFinished());
        // The sign-in that was in flight during shutdown was still answered in full.
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QByteArray err = server.readAllStandardError();
        QVERIFY(err.contains("event=server.stopping reason=signal"));
        QVERIFY(err.contains("event=server.stopped"));
        // The signal came while the sign-in was still running, not after it.
        QVERIFY2(err.indexOf("event=server.stopping") < err.indexOf("event=login.ok"),
                 err.constData());
        // The login reply is deleted by hand here; the probe reply is owned by its unique_ptr.
        delete reply;
    }

    // serve with --tls-cert and --tls-key answers on an https origin, and its admin panel cookies
    // are marked Secure.
    void servesHttpsWithACertificate()
    {
        const QString openssl = QStandardPaths::findExecutable(u"openssl"_qs);
        if (openssl.isEmpty())
            QSKIP("openssl is not installed");
        QTemporaryDir keys;
        const QString cert = keys.filePath(u"cert.pem"_qs);
        const QString key = keys.filePath(u"key.pem"_qs);
        QCOMPARE(QProcess::execute(openssl, {u"req"_qs, u"-x509"_qs, u"-newkey"_qs, u"ec"_qs,
                                             u"-pkeyopt"_qs, u"ec_paramgen_curve:prime256v1"_qs,
                                             u"-nodes"_qs, u"-keyout"_qs, key, u"-out"_qs, cert,
                                             u"-days"_qs, u"1"_qs, u"-subj"_qs, u"/CN=127.0.0.1"_qs,
                                             u"-addext"_qs, u"subjectAltName=IP:127.0.0.1"_qs}),
                 0);
        QProcess server;
        const QString origin = serve(server, {u"--tls-cert"_qs, cert, u"--tls-key"_qs, key});
        QVERIFY2(origin.startsWith(u"https://127.0.0.1:"_qs), qPrintable(origin));

        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The self-signed certificate is trusted as its own CA for these requests only.
        tls.setCaCertificates(QSslCertificate::fromPath(cert));
        QNetworkAccessManager network;
        // Sends a GET for an empty body and a POST otherwise, then waits up to 10 s for the reply.
        // deleteLater keeps the reply readable by the caller until a later event-loop pass frees
        // it.
        const auto fetch = [&](const QString &path, const QByteArray &body) {
            QNetworkRequest request(QUrl(origin + path));
            request.setSslConfiguration(tls);
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            QNetworkReply *reply =
                body.isEmpty() ? network.get(request) : network.post(request, body);
            QSignalSpy finished(reply, &QNetworkReply::finished);
            finished.wait(10000);
            reply->deleteLater();
            return reply;
        };
        QNetworkReply *login =
            fetch(u"/api/auth/login"_qs,
                  R"({"username":"admin","password":"kumru","deviceId":"d","deviceLabel":"l"})");
        QCOMPARE(login->error(), QNetworkReply::NoError);
        QCOMPARE(login->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // Over TLS the panel's cookies are Secure.
        QNetworkReply *panel = fetch(u"/admin/login"_qs, {});
        // The panel's login page sets cookies carrying the Secure flag.
        QVERIFY2(panel->rawHeader("Set-Cookie").contains("; Secure"),
                 panel->rawHeader("Set-Cookie").constData());
        server.terminate();
        QVERIFY(server.waitForFinished(10000));
    }

    // Every telemetry event answered 202 before a SIGKILL must be found in the database
    // afterwards.
    void killDuringTelemetryLosesNoAcceptedEvent()
    {
        // An account of its own: the initial administrator must change its password before
        // the service takes its usage reports.
        QCOMPARE(user({u"add"_qs, u"sayac"_qs}, "sayac-parola\n").status, 0);
        QProcess server;
        const QString origin = serve(server);
        QVERIFY(!origin.isEmpty());
        // The count before the load; the check at the end uses only the difference.
        const EventCounts before = countEvents();
        ServerClient client(origin);
        const Tokens tokens = ServerClient::tokensOf(client.login(u"sayac"_qs, u"sayac-parola"_qs));
        QVERIFY(!tokens.access.isEmpty());

        // Sixteen requests in flight at all times until the process is killed.
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(origin + u"/api/telemetry/query"_qs));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Authorization", "Bearer " + tokens.access.toLatin1());
        const QByteArray body = QJsonDocument(ServerClient::queryEvent()).toJson();
        int accepted = 0;
        int failed = 0;
        bool killed = false;
        // Each finished reply sends a new one until killed is set, so 16 chains of requests stay
        // in flight. A std::function is used so the lambda can call itself.
        std::function<void()> sendOne = [&] {
            QNetworkReply *reply = network.post(request, body);
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
                // Anything but 202, including the connection errors after the kill (status 0),
                // counts as failed.
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 202)
                    ++accepted;
                else
                    ++failed;
                reply->deleteLater();
                if (!killed)
                    sendOne();
            });
        };
        // Sixteen chains are started at once.
        for (int i = 0; i < 16; ++i) sendOne();
        // The load runs until at least 400 events have been answered 202, for up to 60 s.
        QTRY_VERIFY_WITH_TIMEOUT(accepted >= 400, 60000);
        ::kill(pid_t(server.processId()), SIGKILL);
        // killed is set after the kill; a reply finishing in between may start one more request,
        // which can only fail.
        killed = true;
        QVERIFY(server.waitForFinished(10000));
        // Waits until all 16 chains have ended: each one finishes a last request after the kill.
        // That makes 400 plus 16 a floor on the replies seen.
        QTRY_COMPARE_WITH_TIMEOUT(accepted + failed >= 400 + 16, true, 10000);
        // A short pause lets the remaining finished signals and deferred deletes run before
        // counting.
        QTest::qWait(200);
        const EventCounts after = countEvents();
        qInfo() << "answered 202:" << accepted << "stored:" << after.queries - before.queries;
        // More stored than accepted is allowed: an event can be written whose 202 never reached
        // the client before the kill.
        QVERIFY(after.queries - before.queries >= accepted);
    }
};

// The project's main macro for these server tests runs the slots in declaration order.
ZEMVISTA_SERVER_TEST_MAIN(TestServerProcess)
#include "tst_serverprocess.moc"
