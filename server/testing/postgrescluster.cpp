/*
 * Runs a private PostgreSQL server for tests. It finds the initdb and pg_ctl programs, creates a
 * cluster in a short temporary folder, starts it listening only on a Unix socket in that folder,
 * and hands out databases as URLs. start() must succeed before createDatabase() is useful, and
 * stop(), which the destructor also calls, stops the server and deletes the folder. spawn() runs
 * each program as a child process, as 'nobody' when this process is root, and run() reads its
 * output back from commands.log. A detached shell watcher stops the cluster and deletes the folder
 * once the starting process has gone.
 */
#include "postgrescluster.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVersionNumber>

#include <atomic>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs a program to its end, as the given user when uid >= 0, with its output in a file.
int spawn(const QStringList &arguments, int uid, int gid, const QString &outputFile)
{
    // The argument bytes and pointer array are built before fork so the child allocates nothing;
    // storage owns the bytes that argv points into and must outlive execv.
    std::vector<QByteArray> storage;
    for (const QString &argument : arguments) storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : storage) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const QByteArray output = outputFile.toLocal8Bit();
    const pid_t pid = fork();
    // A failed fork reports -1, the same as an abnormal exit, so run() treats it as failure.
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        const int fd = open(output.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // If the log cannot be opened, the child keeps the parent's stdout and stderr.
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            close(fd);
        }
        // Supplementary groups go first, and the gid is set before the uid because a process that
        // is no longer root cannot change its gid; any failure exits with 126.
        if (uid >= 0) {
            if (setgroups(0, nullptr) != 0 || setgid(gid_t(gid)) != 0 || setuid(uid_t(uid)) != 0)
                _exit(126);
        }
        // execv does not search PATH, so arguments[0] must be a full path; 127 means the exec
        // itself failed.
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // Loops until waitpid returns, for example after a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0) {
    }
    // A child killed by a signal gives -1, so only a normal exit with status 0 counts as success
    // in run().
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Qt keeps named connections globally, so each createDatabase call takes a new number for a unique
// connection name.
std::atomic<int> databaseSerial{0};

}  // namespace

PostgresCluster::PostgresCluster() : PostgresCluster(Options{}) {}

PostgresCluster::PostgresCluster(Options options) : m_options(options) {}

PostgresCluster::~PostgresCluster()
{
    stop();
}

QString PostgresCluster::binDir()
{
    const QString onPath = QStandardPaths::findExecutable(u"pg_ctl"_qs);
    // PATH is used only when both programs are on it.
    if (!onPath.isEmpty() && !QStandardPaths::findExecutable(u"initdb"_qs).isEmpty())
        return QFileInfo(onPath).absolutePath();
    // Debian keeps the server programs out of PATH, one folder per major version.
    QVersionNumber best;
    QString found;
    for (const QString &version :
         QDir(u"/usr/lib/postgresql"_qs).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = u"/usr/lib/postgresql/"_qs + version + u"/bin"_qs;
        // A folder name that does not parse gives a null version, which is never greater than
        // best, so it is never chosen; with folders 15 and 16 both holding the programs, 16 wins.
        const QVersionNumber number = QVersionNumber::fromString(version);
        if (QFile::exists(bin + u"/initdb"_qs) && QFile::exists(bin + u"/pg_ctl"_qs) &&
            number > best) {
            best = number;
            found = bin;
        }
    }
    return found;
}

bool PostgresCluster::run(const QStringList &arguments, QString *output)
{
    const QString log = m_dir->filePath(u"commands.log"_qs);
    // spawn appends, so the old log is removed first and output then holds only this command's
    // text; if the log cannot be read, output is left unchanged.
    QFile::remove(log);
    const int status = spawn(arguments, m_uid, m_gid, log);
    QFile file(log);
    if (file.open(QIODevice::ReadOnly))
        *output = QString::fromLocal8Bit(file.readAll()).trimmed();
    return status == 0;
}

bool PostgresCluster::start()
{
    // A second start() on a running cluster does nothing.
    if (m_running)
        return true;
    m_bin = binDir();
    if (m_bin.isEmpty()) {
        m_error =
            u"PostgreSQL is not installed (no initdb and pg_ctl on PATH or under "
            "/usr/lib/postgresql/*/bin; Debian package postgresql)"_qs;
        return false;
    }
    // Short path: the socket's path must fit in 107 bytes.
    m_dir = std::make_unique<QTemporaryDir>(u"/tmp/zvpg-XXXXXX"_qs);
    if (!m_dir->isValid()) {
        m_error = u"cannot create a temporary folder for PostgreSQL"_qs;
        return false;
    }
    // Handing the folder to 'nobody' lets initdb write there; m_uid and m_gid make every later
    // spawn drop to that account.
    if (geteuid() == 0) {
        const passwd *nobody = getpwnam("nobody");
        if (!nobody) {
            m_error = u"running as root and there is no user 'nobody' to run PostgreSQL as"_qs;
            return false;
        }
        m_uid = int(nobody->pw_uid);
        m_gid = int(nobody->pw_gid);
        if (chown(QFile::encodeName(m_dir->path()).constData(), nobody->pw_uid, nobody->pw_gid) !=
            0) {
            m_error = u"cannot hand the temporary folder to 'nobody'"_qs;
            return false;
        }
    }
    const QString data = m_dir->filePath(u"data"_qs);
    QString output;
    // Trust authentication and the superuser name 'postgres' let createDatabase connect without a
    // password.
    if (!run({m_bin + u"/initdb"_qs, u"-D"_qs, data, u"-U"_qs, u"postgres"_qs, u"--auth=trust"_qs,
              u"--encoding=UTF8"_qs, u"--locale=C"_qs, u"--no-sync"_qs},
             &output)) {
        m_error = u"initdb failed: "_qs + output.right(400);
        return false;
    }
    // -k puts the socket in the temporary folder, and an empty listen_addresses opens no TCP port.
    QStringList options = {u"-k "_qs + m_dir->path(), u"-c listen_addresses=''"_qs,
                           u"-c max_connections=200"_qs};
    if (!m_options.durable)
        options << u"-c fsync=off"_qs << u"-c synchronous_commit=off"_qs
                << u"-c full_page_writes=off"_qs;
    // -w waits up to 60 seconds for the server to accept connections; on failure the tail of
    // pg_ctl's output and of the server log both go into the error.
    if (!run({m_bin + u"/pg_ctl"_qs, u"-D"_qs, data, u"-l"_qs, m_dir->filePath(u"server.log"_qs),
              u"-o"_qs, options.join(u' '), u"-w"_qs, u"-t"_qs, u"60"_qs, u"start"_qs},
             &output)) {
        QFile log(m_dir->filePath(u"server.log"_qs));
        log.open(QIODevice::ReadOnly);
        m_error = u"pg_ctl start failed: "_qs + output.right(300) + u" "_qs +
                  QString::fromLocal8Bit(log.readAll()).right(300);
        return false;
    }
    // m_running is set only after a successful start, so stop() does nothing after a failed one.
    m_running = true;

    // Stops the cluster if this process dies before stop() runs.
    const QByteArray script =
        QStringLiteral(
            "while [ -d /proc/%1 ]; do sleep 1; done; "
            "'%2/pg_ctl' -D '%3' -m immediate stop >/dev/null 2>&1; rm -rf '%4'")
            .arg(getpid())
            .arg(m_bin, data, m_dir->path())
            .toLocal8Bit();
    // The watcher drops to the same account as the cluster so that its pg_ctl can stop it.
    const int uid = m_uid;
    const int gid = m_gid;
    const pid_t watcher = fork();
    if (watcher == 0) {
        // A new session keeps signals sent to the test's process group from reaching the watcher.
        setsid();
        if (uid >= 0 &&
            (setgroups(0, nullptr) != 0 || setgid(gid_t(gid)) != 0 || setuid(uid_t(uid)) != 0))
            _exit(126);
        // The watcher's stdio goes to /dev/null so it keeps none of the parent's pipes open.
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        execl("/bin/sh", "sh", "-c", script.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return true;
}

void PostgresCluster::stop()
{
    if (!m_running)
        return;
    // The flag is cleared before stopping, so a second stop() or the destructor returns at once;
    // resetting m_dir deletes the folder.
    m_running = false;
    QString output;
    run({m_bin + u"/pg_ctl"_qs, u"-D"_qs, m_dir->filePath(u"data"_qs), u"-m"_qs, u"fast"_qs,
         u"-w"_qs, u"stop"_qs},
        &output);
    m_dir.reset();
}

QString PostgresCluster::socketDir() const
{
    return m_dir ? m_dir->path() : QString();
}

QString PostgresCluster::createDatabase(const QString &name, const QString &templateName)
{
    // The inner block destroys the QSqlDatabase and QSqlQuery before removeDatabase, which Qt
    // requires once no handle to the connection is left.
    const QString connection = u"zemvista-cluster-%1"_qs.arg(databaseSerial++);
    bool ok = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QPSQL"_qs, connection);
        database.setHostName(socketDir());
        database.setUserName(u"postgres"_qs);
        database.setDatabaseName(u"postgres"_qs);
        if (!database.open()) {
            m_error = u"cannot connect to the test cluster: "_qs + database.lastError().text();
        } else {
            QSqlQuery query(database);
            // The name is quoted as an identifier; copying a template fails while anything is
            // connected to it.
            QString statement = u"CREATE DATABASE \"%1\""_qs.arg(name);
            if (!templateName.isEmpty())
                statement += u" TEMPLATE \"%1\""_qs.arg(templateName);
            ok = query.exec(statement);
            if (!ok)
                m_error = query.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (!ok)
        return {};
    return u"postgresql://postgres@/%1?host=%2"_qs.arg(name, socketDir());
}

PostgresCluster *PostgresCluster::shared(QString *error)
{
    // Function-local statics start the cluster once, on the first call; tried keeps a failed start
    // from being retried, so every later caller gets the same error.
    static PostgresCluster cluster;
    static bool tried = false;
    static QString failure;
    if (!tried) {
        tried = true;
        if (!cluster.start())
            failure = cluster.errorString();
    }
    if (!failure.isEmpty()) {
        *error = failure;
        return nullptr;
    }
    return &cluster;
}
