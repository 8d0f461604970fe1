// zemvista-cli batch as a script or a person runs it: a Windows-1254 file with semicolons,
// the stop at the daily limit with its own exit status and the line that says how to go on,
// the resume, Ctrl-C, and a folder with a stopped batch refused without --resume.
#include <batchjournal.h>
#include <batchreport.h>
#include <tkgmstandin.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// Outcome of one run of the command line tool, with both streams decoded as UTF-8; exitCode stays
// -1 when the process never started.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

}  // namespace

class TestBatchCli : public QObject
{
    Q_OBJECT

    TkgmStandin m_standin;
    // A fresh directory per test, made in init, so the input, output folder and cache of one test
    // never reach the next.
    std::unique_ptr<QTemporaryDir> m_dir;

    QString folder() const { return m_dir->filePath(u"out"_s); }

    QStringList arguments(const QStringList &extra) const
    {
        return QStringList{u"batch"_s,        m_dir->filePath(u"parseller.csv"_s),
                           u"--out"_s,        folder(),
                           u"--cache"_s,      m_dir->filePath(u"cache.sqlite"_s),
                           u"--web-origin"_s, m_standin.webOrigin(),
                           u"--api-base"_s,   m_standin.apiBase()} +
               extra;
    }

    // Runs the command with the event loop turning, so that the in-process stand-in answers.
    Run run(const QStringList &extra, const std::function<void(QProcess &)> &meanwhile = {})
    {
        QProcess process;
        process.start(QStringLiteral(ZEMVISTA_CLI), arguments(extra));
        // An empty Run keeps exit code -1, which then fails every exit status comparison.
        if (!process.waitForStarted())
            return {};
        // meanwhile runs after the start and before the wait, letting a test act on the live
        // process, as the Ctrl-C test does.
        if (meanwhile)
            meanwhile(process);
        QSignalSpy finished(&process, &QProcess::finished);
        // The spy's wait turns the event loop for up to 60 s; a run that takes longer is killed
        // and its exit code checked as it stands.
        if (!finished.wait(60000))
            process.kill();
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    QStringList savedFiles() const
    {
        // Only files named tkgm-parsel-* count, so the report and the journal are left out.
        return QDir(folder()).entryList({u"tkgm-parsel-*"_s}, QDir::Files);
    }

    // Rows of the neighbourhood where every parcel exists, in the Turkish code page.
    void writeWindows1254Input(int rows)
    {
        // Header and rows use Windows-1254 bytes, semicolons and CRLF line ends, which the tool is
        // expected to read as they are.
        QByteArray bytes =
            "\xDDl;\xDDl\xC7"
            "E;Mahalle;Ada;Parsel\r\n";
        // Row i has ada 200 + i and parsel i, so row 1 is ada 201, parsel 1, and every row names a
        // different parcel.
        for (int i = 1; i <= rows; ++i)
            bytes += "\xDDzmir;Bornova;Kaz\xFDmdirik;" + QByteArray::number(200 + i) + ';' +
                     QByteArray::number(i) + "\r\n";
        QFile file(m_dir->filePath(u"parseller.csv"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_standin.listen()); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // No limit, a new day and an empty request log, so counts left by one test do not carry
        // into the next.
        m_standin.setDailyLimit(std::nullopt);
        m_standin.newDay();
        m_standin.clearRequests();
    }

    void stopsAtTheLimitAndGoesOnWithResume()
    {
        writeWindows1254Input(50);
        m_standin.setDailyLimit(20);
        const Run stopped = run({u"--pace"_s, u"0"_s});
        // 75 is the status for stopping at the daily limit, apart from 1 for a refused run and 2
        // for failed rows.
        QCOMPARE(stopped.exitCode, 75);
        QVERIFY2(stopped.err.contains(u"TKGM günlük sorgu limitine ulaşıldı"_s),
                 qPrintable(stopped.err));
        QVERIFY(stopped.err.contains(u"--resume"_s));
        QVERIFY(stopped.out.isEmpty());
        const QStringList first = savedFiles();
        // Two lists, then a record and a file for each row.
        QCOMPARE(first.size(), 9);
        // The report is written even when the run stops early.
        QVERIFY(QFileInfo::exists(BatchReport::pathIn(folder())));

        // The same arguments without --resume, over a folder holding a stopped batch, must be
        // refused with status 1 and a hint naming --resume.
        const Run refused = run({u"--pace"_s, u"0"_s});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY(refused.err.contains(u"--resume"_s));

        // The limit is lifted, as it is the next day.
        m_standin.setDailyLimit(std::nullopt);
        // Cleared so the loop below sees only the requests of the resumed run.
        m_standin.clearRequests();
        const Run resumed = run({u"--pace"_s, u"0"_s, u"--resume"_s});
        QCOMPARE(resumed.exitCode, 0);
        QVERIFY2(resumed.err.isEmpty(), qPrintable(resumed.err));
        // Standard output carries only the summary, with the report path in native separators.
        QCOMPARE(resumed.out, u"50 rows saved; report: "_s +
                                  QDir::toNativeSeparators(BatchReport::pathIn(folder())) + u'\n');
        QCOMPARE(savedFiles().size(), 50);
        for (const RecordedRequest &request : m_standin.requests()) {
            for (const QString &name : first) {
                // mid(12) drops the 12-character "tkgm-parsel-" prefix and chopped(4) a
                // four-character extension, and dashes become slashes; a name
                // tkgm-parsel-201-1.dxf would give 201/1, which no resumed request may fetch as
                // dxf again.
                const QString parcel = name.mid(12).chopped(4).replace(u'-', u'/');
                QVERIFY2(!request.path().contains(parcel.toUtf8() + "/dxf"), qPrintable(parcel));
            }
        }
    }

    void ctrlCStopsCleanly()
    {
        writeWindows1254Input(8);
        // A 0.4 pace slows the run so SIGINT arrives after at least one saved file but before all
        // eight.
        const Run stopped = run({u"--pace"_s, u"0.4"_s}, [this](QProcess &process) {
            QTest::qWaitFor([this] { return savedFiles().size() >= 1; }, 20000);
            ::kill(pid_t(process.processId()), SIGINT);
        });
        QCOMPARE(stopped.exitCode, 130);
        QVERIFY2(stopped.err.contains(u"durduruldu"_s), qPrintable(stopped.err));
        QVERIFY(BatchJournal::hasUnfinished(folder()));
        QVERIFY(QFileInfo::exists(BatchReport::pathIn(folder())));
        // No temporary file, hidden ones included, may be left behind by the interrupt.
        QVERIFY(
            QDir(folder()).entryList({u"*.zemvista.tmp"_s}, QDir::Files | QDir::Hidden).isEmpty());
        const int before = int(savedFiles().size());
        QVERIFY(before >= 1 && before < 8);

        const Run resumed = run({u"--pace"_s, u"0"_s, u"--resume"_s});
        QCOMPARE(resumed.exitCode, 0);
        QCOMPARE(savedFiles().size(), 8);
        // No " (1)" in any name means the resume did not save a parcel a second time under a new
        // name.
        QVERIFY(savedFiles().filter(u" (1)"_s).isEmpty());
    }

    void failedRowsHaveTheirOwnStatus()
    {
        QFile file(m_dir->filePath(u"parseller.csv"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Commas and plain ASCII this time; the second row names another neighbourhood and is
        // expected to fail, so one row saves, one fails, and the status is 2.
        file.write(
            "il,ilce,mahalle,ada,parsel\nIzmir,Bornova,Kazimdirik,1,2\nIzmir,Bornova,Yok,1,2\n");
        file.close();
        const Run done = run({u"--pace"_s, u"0"_s});
        QCOMPARE(done.exitCode, 2);
        QVERIFY(done.out.startsWith(u"1 rows saved, 1 failed; report: "_s));
        QVERIFY(done.err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBatchCli)
#include "tst_batchcli.moc"
