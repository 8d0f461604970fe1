// zemvista-cli repair as a user runs it: files beside their inputs, pipes, -o, failures.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runCli(const QStringList &arguments, const QString &workingDirectory,
           const QByteArray &input = {})
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral(ZEMVISTA_CLI), QStringList{QStringLiteral("repair")} + arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(DXF_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return file.readAll();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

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

class TestRepairCommand final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
        const Run run = runCli({QStringLiteral("--help")}, m_dir.path());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.startsWith("Usage: zemvista-cli repair IN\xE2\x80\xA6 [-o OUT]\n"));
        QVERIFY(run.out.contains("--output <OUT>"));
    }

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
        QCOMPARE(geographic.value(u"output").toString(), QStringLiteral("./parsel.repaired.dxf"));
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
        for (const char16_t *key :
             {u"originLon", u"originLat", u"metresPerDegreeLon", u"metresPerDegreeLat"})
            QVERIFY(metric.value(key).isNull());
        QCOMPARE(metric.value(u"bounds").toObject().value(u"minX").toDouble(), 485000.0);
    }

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
