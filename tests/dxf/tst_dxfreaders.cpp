// Outside readers of repaired files: Debian's ezdxf (recover, then audit) and GDAL's ogrinfo
// must report nothing for the repaired file that they do not report for the same file with
// its NaN elevations replaced by hand. Messages are compared with their numbers masked, as
// they quote line numbers that the inserted header lines shift.
#include "dxfgenerator.h"
#include "dxfrepairer.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// recover.readfile returns the document and its recovery auditor. Each recovery and audit error is
// printed to stdout as one line prefixed with its stage. The model-space entity count goes to
// stderr as the summary.
constexpr auto ezdxfScript = R"(
import sys
from ezdxf import recover
doc, auditor = recover.readfile(sys.argv[1])
for error in auditor.errors:
    print("recover", error.code, error.message)
for error in doc.audit().errors:
    print("audit", error.code, error.message)
print("modelspace entities", len(doc.modelspace()), file=sys.stderr)
)";

// exitCode stays -1 unless the process exited normally.
struct ReaderReport
{
    int exitCode = -1;
    QStringList problems;  // numbers masked
    QString summary;       // what the reader saw of the drawing
};

QStringList masked(const QStringList &lines)
{
    static const QRegularExpression number(QStringLiteral("[0-9]+"));
    QStringList result;
    for (QString line : lines) result.append(line.replace(number, QStringLiteral("#")));
    return result;
}

QStringList linesOf(const QByteArray &output)
{
    return QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
}

ReaderReport runEzdxf(const QString &path)
{
    QProcess process;
    // Debian's interpreter, which has python3-ezdxf, whatever else is first on PATH.
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-c"), QString::fromUtf8(ezdxfScript), path});
    process.waitForFinished(120000);
    ReaderReport report;
    report.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    report.problems = masked(linesOf(process.readAllStandardOutput()));
    const QByteArray errors = process.readAllStandardError();
    for (const QString &line : linesOf(errors)) {
        if (line.startsWith(u"modelspace entities"))
            report.summary = line;
    }
    // A failed run becomes a problem carrying stderr, so it fails the test unless the baseline
    // failed the same way.
    if (report.exitCode != 0)
        report.problems.append(QStringLiteral("exit: ") + QString::fromUtf8(errors));
    return report;
}

ReaderReport runOgrinfo(const QString &path)
{
    QProcess process;
    // Read-only, all layers, summary only. Only stderr lines starting with ERROR count as
    // problems, and the Feature Count line is the summary.
    process.start(QStringLiteral("ogrinfo"),
                  {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-so"), path});
    process.waitForFinished(120000);
    ReaderReport report;
    report.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    for (const QString &line : linesOf(process.readAllStandardError())) {
        if (line.startsWith(u"ERROR"))
            report.problems.append(line);
    }
    report.problems = masked(report.problems);
    for (const QString &line : linesOf(process.readAllStandardOutput())) {
        if (line.startsWith(u"Feature Count"))
            report.summary = line;
    }
    if (report.exitCode != 0)
        report.problems.append(QStringLiteral("exit status %1").arg(report.exitCode));
    return report;
}

// The same file with every NaN value line replaced by hand, coordinates left in degrees.
QByteArray withoutNan(const QByteArray &dxf)
{
    QByteArray result;
    // Splitting on LF leaves any CR on its line. A line whose trimmed, lower-cased text is nan,
    // -nan or +nan becomes 0.0 with the same line end.
    for (const QByteArray &line : dxf.split('\n')) {
        const QByteArray bare = line.endsWith('\r') ? line.chopped(1) : line;
        const QByteArray word = bare.trimmed().toLower();
        if (word == "nan" || word == "-nan" || word == "+nan")
            result += line.endsWith('\r') ? QByteArray("0.0\r\n") : QByteArray("0.0\n");
        else
            result += line + '\n';
    }
    // Every piece gets a LF, even the last, which had none; chopping restores the input's ending,
    // so a, LF, b comes back unchanged.
    result.chop(1);
    return result;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class TestDxfReaders final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(QStringLiteral("/usr/bin/python3")),
                 "python3-ezdxf is missing: run scripts/install-deps.sh");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ogrinfo")).isEmpty(),
                 "gdal-bin is missing: run scripts/install-deps.sh");
    }

    void readersAcceptTheRepair_data()
    {
        QTest::addColumn<bool>("crlf");
        QTest::addRow("CR LF") << true;
        QTest::addRow("LF") << false;
    }
    // The repair must have projected and replaced at least one NaN. Then the baseline, with only
    // its NaN lines replaced, makes any new problem the repair's own.
    void readersAcceptTheRepair()
    {
        QFETCH(bool, crlf);
        DxfGeneratorOptions options;
        options.targetBytes = 300000;
        options.crlf = crlf;
        const QByteArray original = QByteArray::fromStdString(generateLandRegistryDxf(options));
        const DxfRepairResult repair =
            DxfRepairer::repair(std::string_view(original.constData(), original.size()));
        QVERIFY(repair.transform.projected);
        QVERIFY(repair.nanFixed > 0);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString baselinePath = dir.filePath(QStringLiteral("baseline.dxf"));
        const QString repairedPath = dir.filePath(QStringLiteral("repaired.dxf"));
        QVERIFY(writeFile(baselinePath, withoutNan(original)));
        QVERIFY(writeFile(repairedPath, QByteArray::fromStdString(repair.bytes)));

        // Problems are compared as multisets: each repaired problem cancels one equal baseline
        // problem. Baseline A, A against repaired A, B leaves B as added, and problems found only
        // in the baseline are allowed.
        for (const auto reader : {runEzdxf, runOgrinfo}) {
            const ReaderReport baseline = reader(baselinePath);
            const ReaderReport repaired = reader(repairedPath);
            // Without a baseline summary, the reader failed on the plain file, and there is
            // nothing to compare.
            QVERIFY2(!baseline.summary.isEmpty(), qPrintable(baseline.problems.join(u'\n')));
            QCOMPARE(repaired.summary, baseline.summary);
            QStringList expected = baseline.problems;
            QStringList added;
            for (const QString &problem : repaired.problems) {
                if (!expected.removeOne(problem))
                    added.append(problem);
            }
            QVERIFY2(added.isEmpty(), qPrintable(added.join(u'\n')));
        }
    }
};

QTEST_GUILESS_MAIN(TestDxfReaders)
#include "tst_dxfreaders.moc"
