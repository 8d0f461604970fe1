// zemvista-cli repair as a user runs it: files beside their inputs, pipes, -o, failures.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

// Result of one CLI run. runCli stores -1 in exitCode when the process ended by a crash rather
// than a normal exit, so a crash can never pass for exit code 0 or 1.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// `shellPrefix`, when given, runs before the command in a shell (a resource limit, say).
Run runCli(const QStringList &arguments, const QString &workingDirectory,
           const QByteArray &input = {}, const QString &shellPrefix = {})
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    // Without a prefix the CLI starts directly. With one, bash runs the prefix and then execs the
    // CLI in the same process, so a limit set by ulimit or a trap stays in force. The CLI path
    // goes in as $0 and the arguments as $@, so they pass word for word without shell quoting. For
    // example, prefix "ulimit -f 1" with arguments parsel.dxf -o x runs the command: bash -c
    // 'ulimit -f 1; exec "$0" repair "$@"' CLI parsel.dxf -o x.
    if (shellPrefix.isEmpty())
        process.start(QStringLiteral(ZEMVISTA_CLI),
                      QStringList{QStringLiteral("repair")} + arguments);
    else
        process.start(QStringLiteral("bash"),
                      QStringList{QStringLiteral("-c"),
                                  shellPrefix + QStringLiteral("; exec \"$0\" repair \"$@\""),
                                  QStringLiteral(ZEMVISTA_CLI)} +
                          arguments);
    // Input is written and then stdin is closed, so a command reading "-" sees end of input. With
    // no input the child gets a stdin that is already closed.
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    // Output and error are read only after the wait, so all of both streams is collected at once.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// A missing fixture aborts the whole test run through qFatal, because every comparison against it
// would be meaningless.
QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(DXF_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return file.readAll();
}

// An unreadable or absent file yields the marker "(missing)" rather than empty bytes, so an absent
// output can never compare equal to an expected empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A short write is fatal as well, so a test never runs against a half-written input.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Hidden and system entries are listed too, sorted by name. A leftover temporary file, FIFO or
// socket therefore shows up in a before and after comparison.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Each non-empty line is parsed as one JSON object. A line that fails to parse becomes an empty
// object instead of being dropped, so counts still match the number of lines printed.
QList<QJsonObject> jsonLines(const QByteArray &text)
{
    QList<QJsonObject> objects;
    for (const QByteArray &line : text.split('\n')) {
        if (!line.isEmpty())
            objects.append(QJsonDocument::fromJson(line).object());
    }
    return objects;
}

}  // namespace

// Each test runs the built CLI as a separate process inside a fresh temporary folder prepared by
// init and replaced by cleanup.
class TestRepairCommand final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The geographic fixture is stored as parsel.dxf, and the metric one under an upper-case .DXF
    // extension. writesBesideTheInput checks that the output is still named metric.repaired.dxf.
    void init()
    {
        QVERIFY(m_dir.isValid());
        writeFile(m_dir.filePath(QStringLiteral("parsel.dxf")),
                  fixture(QStringLiteral("geographic.dxf")));
        writeFile(m_dir.filePath(QStringLiteral("metric.DXF")),
                  fixture(QStringLiteral("metric.dxf")));
    }

    void help()
    {
        // --help must succeed with exit code 0 and print the usage line first, followed by the
        // long form of -o.
        const Run run = runCli({QStringLiteral("--help")}, m_dir.path());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.startsWith("Usage: zemvista-cli repair IN\xE2\x80\xA6 [-o OUT]\n"));
        QVERIFY(run.out.contains("--output <OUT>"));
    }

    // With no -o, each output goes into its input's folder as stem plus ".repaired.dxf". Stdout
    // carries one JSON report per input, in argument order, and stderr stays empty.
    void writesBesideTheInput()
    {
        const Run run =
            runCli({QStringLiteral("parsel.dxf"), QStringLiteral("metric.DXF")}, m_dir.path());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(readFile(m_dir.filePath(QStringLiteral("parsel.repaired.dxf"))),
                 fixture(QStringLiteral("geographic.repaired.dxf")));
        QCOMPARE(readFile(m_dir.filePath(QStringLiteral("metric.repaired.dxf"))),
                 fixture(QStringLiteral("metric.repaired.dxf")));

        const QList<QJsonObject> reports = jsonLines(run.out);
        QCOMPARE(reports.size(), 2);
        const QJsonObject geographic = reports.at(0);
        QCOMPARE(geographic.value(u"input").toString(), QStringLiteral("parsel.dxf"));
        // The input had no folder part, so the reported output path is relative to ".".
        QCOMPARE(geographic.value(u"output").toString(), QStringLiteral("./parsel.repaired.dxf"));
        // QCOMPARE compares doubles fuzzily, to about twelve significant digits, so these lines
        // pin the computed origin, scale and bounds to the fixture's exact results.
        QCOMPARE(geographic.value(u"nanFixed").toInteger(), 11);
        QCOMPARE(geographic.value(u"coordsTransformed").toInteger(), 22);
        QCOMPARE(geographic.value(u"projected").toBool(), true);
        QCOMPARE(geographic.value(u"originLon").toDouble(), 32.8505);
        QCOMPARE(geographic.value(u"originLat").toDouble(), 39.9005);
        QCOMPARE(geographic.value(u"metresPerDegreeLat").toDouble(), 111032.69271633784);
        QCOMPARE(geographic.value(u"bounds").toObject().value(u"maxY").toDouble(),
                 55.516346358434006);

        const QJsonObject metric = reports.at(1);
        QCOMPARE(metric.value(u"projected").toBool(), false);
        // For an input that is not projected, the origin and scale keys must be present as JSON
        // null. isNull is false for an absent key, which yields Undefined, so a dropped key would
        // fail here.
        for (const char16_t *key :
             {u"originLon", u"originLat", u"metresPerDegreeLon", u"metresPerDegreeLat"})
            QVERIFY(metric.value(key).isNull());
        QCOMPARE(metric.value(u"bounds").toObject().value(u"minX").toDouble(), 485000.0);
    }

    // With "-" as input, the DXF goes to stdout, so the JSON report moves to stderr and stdout
    // holds nothing but the drawing. The report names "-" as its output.
    void pipes()
    {
        const Run run =
            runCli({QStringLiteral("-")}, m_dir.path(), fixture(QStringLiteral("metric.dxf")));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, fixture(QStringLiteral("metric.repaired.dxf")));
        const QList<QJsonObject> reports = jsonLines(run.err);
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.at(0).value(u"output").toString(), QStringLiteral("-"));
        QCOMPARE(reports.at(0).value(u"nanFixed").toInteger(), 1);
    }

    // -o naming a file replaces the beside-the-input name, so no parsel.repaired.dxf may appear.
    // -o - sends the drawing to stdout instead.
    void outputFile()
    {
        const Run run =
            runCli({QStringLiteral("parsel.dxf"), QStringLiteral("-o"), QStringLiteral("out.dxf")},
                   m_dir.path());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(readFile(m_dir.filePath(QStringLiteral("out.dxf"))),
                 fixture(QStringLiteral("geographic.repaired.dxf")));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("parsel.repaired.dxf"))));

        const Run toStdout =
            runCli({QStringLiteral("parsel.dxf"), QStringLiteral("-o"), QStringLiteral("-")},
                   m_dir.path());
        QCOMPARE(toStdout.exitCode, 0);
        QCOMPARE(toStdout.out, fixture(QStringLiteral("geographic.repaired.dxf")));
    }

    // With several inputs, -o must be an existing folder. Each input then gets its beside-style
    // name inside that folder.
    void outputFolder()
    {
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("fixed")));
        const Run run = runCli({QStringLiteral("parsel.dxf"), QStringLiteral("metric.DXF"),
                                QStringLiteral("-o"), QStringLiteral("fixed")},
                               m_dir.path());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(readFile(m_dir.filePath(QStringLiteral("fixed/parsel.repaired.dxf"))),
                 fixture(QStringLiteral("geographic.repaired.dxf")));
        QCOMPARE(readFile(m_dir.filePath(QStringLiteral("fixed/metric.repaired.dxf"))),
                 fixture(QStringLiteral("metric.repaired.dxf")));
    }

    // Each row gives arguments that must be refused before anything is written, together with the
    // text the error must contain.
    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("message");
        QTest::addRow("no input") << QStringList{} << QByteArray("no input file");
        QTest::addRow("several inputs, -o a file")
            << QStringList{QStringLiteral("parsel.dxf"), QStringLiteral("metric.DXF"),
                           QStringLiteral("-o"), QStringLiteral("out.dxf")}
            << QByteArray("with several inputs, -o must name an existing folder: out.dxf");
        QTest::addRow("unknown option")
            << QStringList{QStringLiteral("--frobnicate")} << QByteArray("frobnicate");
    }
    // Every refusal must exit with code 1, print its error with the command prefix, leave stdout
    // empty and write no output file.
    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, message);
        const Run run = runCli(arguments, m_dir.path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith("zemvista-cli repair: ") && run.err.contains(message),
                 run.err.constData());
        QCOMPARE(run.out, QByteArray());
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("parsel.repaired.dxf"))));
    }

    // A missing input is reported as an error, but the remaining inputs are still repaired and
    // reported. The overall exit code is nevertheless 1.
    void missingInputDoesNotStopTheOthers()
    {
        const Run run =
            runCli({QStringLiteral("missing.dxf"), QStringLiteral("parsel.dxf")}, m_dir.path());
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err,
                 QByteArray("zemvista-cli repair: missing.dxf: No such file or directory\n"));
        QCOMPARE(jsonLines(run.out).size(), 1);
        QCOMPARE(readFile(m_dir.filePath(QStringLiteral("parsel.repaired.dxf"))),
                 fixture(QStringLiteral("geographic.repaired.dxf")));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("missing.repaired.dxf"))));
    }

    // A pre-existing out.dxf holding "earlier" shows that a binary input neither truncates nor
    // replaces the target. The second run shows that the text input beside it is still processed,
    // giving one report.
    void binaryInputIsLeftAlone()
    {
        QFile binary(QStringLiteral(STANDIN_DATA_DIR "/download/binary.dxf"));
        QVERIFY(binary.copy(m_dir.filePath(QStringLiteral("binary.dxf"))));
        writeFile(m_dir.filePath(QStringLiteral("out.dxf")), "earlier");
        const QByteArray message =
            "zemvista-cli repair: binary.dxf: a binary DXF file; the repair reads DXF text only, "
            "so it is left as it is and nothing is written\n";

        const Run toFile =
            runCli({QStringLiteral("binary.dxf"), QStringLiteral("-o"), QStringLiteral("out.dxf")},
                   m_dir.path());
        QCOMPARE(toFile.exitCode, 1);
        QCOMPARE(toFile.err, message);
        QCOMPARE(toFile.out, QByteArray());
        QCOMPARE(readFile(m_dir.filePath(QStringLiteral("out.dxf"))), QByteArray("earlier"));

        const Run beside =
            runCli({QStringLiteral("binary.dxf"), QStringLiteral("parsel.dxf")}, m_dir.path());
        QCOMPARE(beside.exitCode, 1);
        QCOMPARE(beside.err, message);
        QCOMPARE(jsonLines(beside.out).size(), 1);
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("binary.repaired.dxf"))));
    }

    // Each row names a kind of file-system node to place where the output file would go.
    void outputThatIsNoRegularFileIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("FIFO") << "fifo";
        QTest::addRow("socket") << "socket";
        QTest::addRow("character device") << "device";
    }

    // Writing to a FIFO, a socket or a device must be refused without touching the node. lstat
    // does not follow links, and the mode, inode and folder listing must all be unchanged
    // afterwards, so no temporary file may be left behind.
    void outputThatIsNoRegularFileIsRefused()
    {
#ifndef Q_OS_LINUX
        QSKIP("makes Unix nodes");
#else
        QFETCH(QString, kind);
        const QByteArray node = QFile::encodeName(m_dir.filePath(QStringLiteral("node")));
        int socket = -1;
        // The guard closes the bound socket on every exit path, including a failed QCOMPARE.
        auto closeSocket = qScopeGuard([&] {
            if (socket >= 0)
                ::close(socket);
        });
        if (kind == u"fifo") {
            QCOMPARE(::mkfifo(node.constData(), 0644), 0);
        } else if (kind == u"socket") {
            socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // qstrncpy truncates to the size of sun_path and always terminates the copy.
            qstrncpy(address.sun_path, node.constData(), sizeof address.sun_path);
            QCOMPARE(::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        } else if (::mknod(node.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            QSKIP("making a device node needs root");
        }
        struct stat before
        {
        };
        QCOMPARE(::lstat(node.constData(), &before), 0);
        const QStringList entriesBefore = entries(m_dir.path());

        const Run run =
            runCli({QStringLiteral("parsel.dxf"), QStringLiteral("-o"), QStringLiteral("node")},
                   m_dir.path());

        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err,
                 "zemvista-cli repair: parsel.dxf: FileSystemException: Dosya "
                 "kaydedilemedi: hedef normal bir dosya değil — node\n");
        struct stat after
        {
        };
        QCOMPARE(::lstat(node.constData(), &after), 0);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(entries(m_dir.path()), entriesBefore);
#endif
    }

    void fullDiskLeavesTheEarlierFile()
    {
#ifndef Q_OS_LINUX
        QSKIP("needs a Linux mount namespace or file size limit");
#else
        // As root: a small tmpfs, in a mount namespace the child process shares; otherwise a
        // file size limit of 1 KiB, which fails writes as a full disk does.
        const QString full = m_dir.filePath(QStringLiteral("full"));
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("full")));
        // As root, unshare gives this process its own mount namespace, and / is made recursively
        // private so the tmpfs does not propagate outside it. The CLI started later inherits that
        // namespace and so sees the small file system. If any step fails, the test falls back to
        // the file size limit.
        const bool mounted =
            ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("tmpfs", QFile::encodeName(full).constData(), "tmpfs", 0, "size=64k") == 0;
        // The guard unmounts only what was mounted, so the temporary folder can be removed in
        // cleanup.
        auto unmount = qScopeGuard([&] {
            if (mounted)
                ::umount(QFile::encodeName(full).constData());
        });
        // The earlier file is written before the filling, so it exists with known contents while
        // the disk is full.
        const QString out = full + QStringLiteral("/out.dxf");
        writeFile(out, "the user's earlier file");
        if (mounted) {
            QFile filler(full + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            // Unbuffered 4096-byte writes continue until one comes back short, which means the
            // tmpfs has no room left for the CLI's output.
            while (filler.write(QByteArray(4096, 'f')) == 4096) {
            }
        }
        // This snapshot includes the filler, so any new entry, such as a temporary file left by
        // the CLI, would change the list.
        const QStringList before = entries(full);

        // trap '' XFSZ ignores the signal that would otherwise kill the process at the size limit,
        // so the write fails with an error that the CLI must report.
        const Run run = runCli(
            {QStringLiteral("parsel.dxf"), QStringLiteral("-o"), QStringLiteral("full/out.dxf")},
            m_dir.path(), {}, mounted ? QString() : QStringLiteral("trap '' XFSZ; ulimit -f 1"));

        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        // The reason text depends on which route was used: a full tmpfs or the size limit.
        const QByteArray reason = mounted ? "No space left on device" : "File too large";
        QCOMPARE(run.err,
                 "zemvista-cli repair: parsel.dxf: FileSystemException: Dosya "
                 "kaydedilemedi: " +
                     reason + " — full/out.dxf\n");
        // The failed save must leave the user's earlier file byte for byte as it was.
        QCOMPARE(readFile(out), QByteArray("the user's earlier file"));
        QCOMPARE(entries(full), before);
#endif
    }

    // Removing the folder and assigning a new QTemporaryDir gives the next test an empty folder;
    // init fills it again.
    void cleanup()
    {
        QVERIFY(m_dir.remove());
        m_dir = QTemporaryDir();
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestRepairCommand)
#include "tst_repaircommand.moc"
