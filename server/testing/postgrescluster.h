// A throwaway PostgreSQL cluster for tests and benchmarks: initdb in a temporary folder,
// started with pg_ctl, reachable only through a Unix socket in that folder, removed again at
// the end. PostgreSQL refuses to run as root, so as root the cluster belongs to "nobody".
// A watcher process stops the cluster if the process that started it dies without doing so.
//
//   PostgresCluster cluster;
//   if (!cluster.start())
//       QSKIP(qPrintable(cluster.errorString()));
//   const QString url = cluster.createDatabase(u"t1"_qs);   // postgresql://postgres@/t1?host=…
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class PostgresCluster final
{
    Q_DISABLE_COPY_MOVE(PostgresCluster)

public:
    struct Options
    {
        bool durable = false;  // fsync on, as a real server; off makes tests quicker
    };

    PostgresCluster();
    explicit PostgresCluster(Options options);
    ~PostgresCluster();

    // Where initdb and pg_ctl are: on PATH or under /usr/lib/postgresql/*/bin; empty if absent.
    [[nodiscard]] static QString binDir();

    [[nodiscard]] bool start();
    void stop();
    [[nodiscard]] QString errorString() const { return m_error; }

    // Creates a database, empty or a copy of templateName, and returns its URL; empty on
    // failure (see errorString()). A template must have no open connections.
    [[nodiscard]] QString createDatabase(const QString &name, const QString &templateName = {});
    [[nodiscard]] QString socketDir() const;

    // One cluster for the whole test program, started at first use.
    [[nodiscard]] static PostgresCluster *shared(QString *error);

private:
    bool run(const QStringList &arguments, QString *output);

    Options m_options;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_bin;
    QString m_error;
    bool m_running = false;
    int m_uid = -1;
    int m_gid = -1;
};
