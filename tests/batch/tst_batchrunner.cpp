// Batches against the stand-in: rows good and bad, lists and answers from the cache without a
// request, the stop at the daily limit and the resume that fetches nothing twice, retries of
// 429 and 5xx answers, and a stop asked for in the middle.
#include <awaittask.h>
#include <batchjournal.h>
#include <batchreport.h>
#include <batchrunner.h>
#include <cachedanswers.h>
#include <tkgmstandin.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The header includes a mahalleId column. everyParcelRows leaves it empty, so every row is
// resolved by its names.
const QString header = u"il;ilçe;mahalle;mahalleId;ada;parsel\n"_s;

// Rows in the neighbourhood where every parcel exists: blocks 101, 102, … with parcels 1, 2, …
QString everyParcelRows(int count)
{
    // Row i has ada 100+i and parsel i, so a count of 3 gives 101/1, 102/2 and 103/3.
    QString rows;
    for (int i = 1; i <= count; ++i)
        rows += u"İzmir;Bornova;Kazımdirik;;%1;%2\n"_s.arg(100 + i).arg(i);
    return rows;
}

// Gives the report's data lines, without the header, or an empty list when no report exists.
QStringList reportLines(const QString &folder)
{
    QFile file(BatchReport::pathIn(folder));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // The byte order mark is removed, or the first line would not compare equal.
    text.remove(QChar(0xFEFF));
    // Report lines end in CRLF. Empty parts, such as the one after the last line end, are dropped.
    QStringList lines = text.split(u"\r\n"_s, Qt::SkipEmptyParts);
    return lines.mid(1);
}

}  // namespace

class TestBatchRunner : public QObject
{
    Q_OBJECT

    TkgmStandin m_standin;
    // Built once in initTestCase and shared by all tests, since its addresses come from the server
    // and do not change.
    std::unique_ptr<TkgmClient> m_client;
    // Renewed in init() so that each test writes its input, output and journal into a fresh
    // folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Renewed with an empty path for each test, so cached answers never carry over from one test
    // to the next. Within a test, two runners can share it.
    std::unique_ptr<AnswerCache> m_cache;

    // Writes the input as UTF-8, replacing any earlier file. Gives an empty path if the file
    // cannot be opened.
    QString writeInput(const QString &text)
    {
        const QString path = m_dir->filePath(u"parseller.csv"_s);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        file.write(text.toUtf8());
        return path;
    }

    // A pace of zero removes the wait between rows, and a 10 ms first back-off keeps the retry
    // cases quick. The output folder is created here beforehand.
    BatchOptions options(const QString &input, const QString &folderName,
                         QStringList formats = {u"dxf"_s})
    {
        BatchOptions options;
        options.inputPath = input;
        options.folder = m_dir->filePath(folderName);
        QDir().mkpath(options.folder);
        options.formats = std::move(formats);
        options.pace = std::chrono::milliseconds(0);
        options.firstBackOff = std::chrono::milliseconds(10);
        return options;
    }

    // A bool adds 0 or 1, so this counts the recorded requests whose path contains pathPart.
    int requestsFor(const QByteArray &pathPart) const
    {
        int count = 0;
        for (const RecordedRequest &request : m_standin.requests())
            count += request.path().contains(pathPart);
        return count;
    }

    // Download paths in the order the server recorded them. Record requests do not contain
    // "/parsel/download/" and are left out.
    QStringList downloadPaths() const
    {
        QStringList paths;
        for (const RecordedRequest &request : m_standin.requests()) {
            if (request.path().contains("/parsel/download/"))
                paths.append(QString::fromUtf8(request.path()));
        }
        return paths;
    }

private Q_SLOTS:
    // The server must be listening before the client is built from its origin and API base.
    void initTestCase()
    {
        QVERIFY(m_standin.listen());
        m_client = std::make_unique<TkgmClient>(m_standin.webOrigin(), m_standin.apiBase());
    }

    // Resets the server's shared state: recorded requests, canned responses, the daily limit and
    // the day. Without this, one test's limit or leftover replies would reach the next.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_cache = std::make_unique<AnswerCache>(QString());
        m_standin.clearRequests();
        m_standin.clearResponses();
        m_standin.setDailyLimit(std::nullopt);
        m_standin.newDay();
    }

    // Eight rows, numbered 2 to 9. Rows 2 and 3 resolve the same neighbourhood by name, ignoring
    // case, and row 4 gives its id, so three rows are saved. The other five fail: an ambiguous
    // name, an unknown name, an id the server answers with 404, an empty ada, and a non-integer
    // id.
    void mixedRows()
    {
        const QString input = writeInput(header +
                                         u"İzmir;Bornova;Kazımdirik;;101;1\n"
                                         "izmir;BORNOVA;KAZIMDIRIK;;101;2\n"
                                         ";;;812;7;202\n"
                                         "İzmir;Bornova;Cumhuriyet;;1;2\n"
                                         "İzmir;Bornova;Yok;;1;2\n"
                                         ";;;123992;1;2\n"
                                         "İzmir;Bornova;Kazımdirik;;;5\n"
                                         ";;;81a;1;2\n"_s);
        BatchRunner runner(m_client.get(), m_cache.get(), options(input, u"out"_s));
        // The spy counts rowFinished once for each row, whether the row was saved or failed.
        QSignalSpy finished(&runner, &BatchRunner::rowFinished);
        const TaskOutcome<BatchEnd> end = awaitTask(runner.run());
        QVERIFY2(end.value, qPrintable(end.error));
        // A single failed row turns the end into CompletedWithFailures rather than Completed.
        QCOMPARE(*end.value, BatchEnd::CompletedWithFailures);
        QCOMPARE(finished.size(), 8);
        QCOMPARE(runner.counts().saved, 3);
        QCOMPARE(runner.counts().failed, 5);

        const QString folder = m_dir->filePath(u"out"_s);
        // Files are named tkgm-parsel-<mahalleId>-<ada>-<parsel>. Rows given by name come out
        // under the resolved id 131005.
        for (const QString &name :
             {u"tkgm-parsel-131005-101-1.dxf"_s, u"tkgm-parsel-131005-101-2.dxf"_s,
              u"tkgm-parsel-812-7-202.dxf"_s})
            QVERIFY2(QFileInfo::exists(QDir(folder).filePath(name)), qPrintable(name));
        const QStringList lines = reportLines(folder);
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines.at(0), u"2;kaydedildi;tkgm-parsel-131005-101-1.dxf;7;22;TKGM;"_s);
        QVERIFY(lines.at(2).startsWith(u"4;kaydedildi;tkgm-parsel-812-7-202.dxf;"_s));
        // The report's cells are quoted as csvCell does with ';': messages containing quotes are
        // wrapped and their quotes doubled.
        QCOMPARE(lines.at(3),
                 u"5;hata;;;;;\"Mahalle adı birden çok kayda uyuyor: \"\"Cumhuriyet\"\" — "
                 "Cumhuriyet (131010), CUMHURİYET (131011). mahalleId sütunuyla belirtin.\""_s);
        QCOMPARE(lines.at(4),
                 u"6;hata;;;;;\"Mahalle bulunamadı: \"\"Yok\"\" (Bornova içinde).\""_s);
        QCOMPARE(lines.at(5),
                 u"7;hata;;;;;\"TkgmApiException: Parsel sorgusu başarısız (404): "
                 "{\"\"Message\"\":\"\"Parsel Bulunamadı: 123992/1/2\"\"}\""_s);
        // This message holds neither ';' nor a quote, so it stays unquoted.
        QCOMPARE(lines.at(6), u"8;hata;;;;;Ada ve parsel boş olamaz."_s);
        QCOMPARE(lines.at(7), u"9;hata;;;;;\"mahalleId bir tam sayı olmalı: \"\"81a\"\".\""_s);
        // The unknown parcel is remembered: going on with the batch does not ask for it again.
        QVERIFY(!BatchJournal::hasUnfinished(folder));
    }

    // Three rows, resolved by name, into two folders that share one cache.
    void listsAndAnswersFromTheCacheAskNothing()
    {
        const QString input = writeInput(header + everyParcelRows(3));
        BatchRunner first(m_client.get(), m_cache.get(), options(input, u"first"_s));
        QCOMPARE(awaitTask(first.run()).value, BatchEnd::Completed);
        // The neighbourhood list is fetched once and reused for all three rows of the first run.
        QVERIFY(requestsFor("idariYapi/mahalleListe/1203") == 1);

        // Cleared so that every request the second run makes would be counted.
        m_standin.clearRequests();
        BatchRunner second(m_client.get(), m_cache.get(), options(input, u"second"_s));
        QCOMPARE(awaitTask(second.run()).value, BatchEnd::Completed);
        // Everything comes from the cache and no request reaches the server, yet all three files
        // are still written to the new folder.
        QCOMPARE(second.counts().fromCache, 3);
        QCOMPARE(m_standin.requests().size(), 0);
        QCOMPARE(QDir(m_dir->filePath(u"second"_s)).entryList({u"*.dxf"_s}).size(), 3);
        QVERIFY(reportLines(m_dir->filePath(u"second"_s)).first().contains(u";Önbellekten · "_s));
    }

    // Six rows with two formats each; the request arithmetic is in the comment below.
    void stopsAtTheLimitAndResumesWithoutFetchingTwice()
    {
        const QString input = writeInput(header + everyParcelRows(6));
        // Two lists, then three answers for row 1 (record, DXF, PDF) and two for row 2: its
        // PDF is refused.
        m_standin.setDailyLimit(7);
        BatchRunner first(m_client.get(), m_cache.get(),
                          options(input, u"out"_s, {u"dxf"_s, u"pdf"_s}));
        const TaskOutcome<BatchEnd> end = awaitTask(first.run());
        QCOMPARE(end.value, BatchEnd::DailyLimit);
        // The run stops at row 3, the second data row, whose PDF the limit refused.
        QCOMPARE(first.stoppedAtRow(), 3);
        QVERIFY(first.endMessage().contains(u"günlük sorgu limitine ulaşıldı"_s));
        const QString folder = m_dir->filePath(u"out"_s);
        QVERIFY(BatchJournal::hasUnfinished(folder));
        QStringList lines = reportLines(folder);
        QCOMPARE(lines.size(), 6);
        QVERIFY(
            lines.at(0).startsWith(u"2;kaydedildi;tkgm-parsel-131005-101-1.dxf, "
                                   "tkgm-parsel-131005-101-1.pdf;"_s));
        // Row 3 keeps its saved DXF but stays pending. Rows 4 to 7 are pending with empty cells.
        QVERIFY(lines.at(1).startsWith(u"3;bekliyor;tkgm-parsel-131005-102-2.dxf;"_s));
        QCOMPARE(lines.at(5), u"7;bekliyor;;;;;"_s);
        // The first run's three successful downloads: row 2's DXF and PDF, then row 3's DXF.
        const QStringList savedFirst = downloadPaths().mid(0, 3);

        // The next day.
        m_standin.newDay();
        m_standin.setDailyLimit(std::nullopt);
        m_standin.clearRequests();
        BatchOptions again = options(input, u"out"_s, {u"dxf"_s, u"pdf"_s});
        // Resume continues from the journal in the same folder instead of starting over.
        again.resume = true;
        BatchRunner second(m_client.get(), m_cache.get(), again);
        QCOMPARE(awaitTask(second.run()).value, BatchEnd::Completed);
        for (const QString &path : savedFirst)
            QVERIFY2(!downloadPaths().contains(path), qPrintable(path));
        // Six rows times two formats is 12 downloads, minus the 3 already saved, leaves 9. Row 3's
        // refused PDF is fetched again.
        QCOMPARE(downloadPaths().size(), 2 * 6 - 3);
        const QStringList files = QDir(folder).entryList(QDir::Files);
        // The folder holds all 12 files, and none carries a " (1)" suffix, so files already there
        // were not saved a second time under new names.
        QCOMPARE(files.filter(u"tkgm-parsel-"_s).size(), 12);
        QVERIFY(files.filter(u" (1)"_s).isEmpty());
        lines = reportLines(folder);
        QCOMPARE(lines.size(), 6);
        // Row 2 was finished in the first run, and the report names the earlier run as its source.
        QVERIFY(lines.at(0).contains(u";önceki çalıştırma;"_s));
        QVERIFY(lines.at(5).startsWith(u"7;kaydedildi;"_s));
        QVERIFY(!BatchJournal::hasUnfinished(folder));
    }

    void serverErrorsAreAskedAgain_data()
    {
        // failures is how many requests get the canned status before normal answers return; 100
        // means they never return within the retries.
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("saved");

        QTest::addRow("503 twice") << 503 << 2 << true;
        QTest::addRow("429 once") << 429 << 1 << true;
        QTest::addRow("500 every time") << 500 << 100 << false;
        QTest::addRow("404 is not asked again") << 404 << 100 << false;
    }

    void serverErrorsAreAskedAgain()
    {
        QFETCH(int, status);
        QFETCH(int, failures);
        QFETCH(bool, saved);

        // The record request for parcel 101/1 in neighbourhood 131005.
        const QByteArray path = "/megsiswebapi.v3.1/api/parsel/131005/101/1";
        // Every request to this path gets the canned status until the responses are cleared.
        m_standin.setResponse(path, StandinResponse{status, "{\"Message\":\"Meşgul\"}", {}, {}});
        int asked = 0;
        // Responses are cleared when request number failures+1 is recorded, before it is answered,
        // so that request succeeds. For example, with 503 twice, requests 1 and 2 fail and request
        // 3 is answered normally.
        const auto connection = connect(&m_standin, &TkgmStandin::requestRecorded, this,
                                        [&](const RecordedRequest &request) {
                                            if (request.path() == path && ++asked > failures)
                                                m_standin.clearResponses();
                                        });
        const QString input = writeInput(header + everyParcelRows(1));
        // No cache is passed, so the row always goes to the server.
        BatchRunner runner(m_client.get(), nullptr, options(input, u"out"_s));
        const TaskOutcome<BatchEnd> end = awaitTask(runner.run());
        disconnect(connection);
        QCOMPARE(end.value, saved ? BatchEnd::Completed : BatchEnd::CompletedWithFailures);
        // The retry count is read from a default BatchOptions, so the test follows the default
        // value.
        const int retries = BatchOptions().retries;
        // When the row is saved, there are failures+1 requests. A 404 is asked once only. A 500 on
        // every try gives the first try plus every retry.
        QCOMPARE(asked, saved ? failures + 1 : status == 404 ? 1 : retries + 1);
    }

    // A pace of 200 ms leaves a gap between rows in which a stop can arrive.
    void stopEndsAfterTheRequestUnderWay()
    {
        const QString input = writeInput(header + everyParcelRows(4));
        BatchOptions paced = options(input, u"out"_s);
        paced.pace = std::chrono::milliseconds(200);
        BatchRunner runner(m_client.get(), nullptr, paced);
        // Stop is asked when the first row (index 0) finishes. Using runner as the context object
        // ties the connection to the runner's lifetime.
        connect(&runner, &BatchRunner::rowFinished, &runner, [&runner](int index) {
            if (index == 0)
                runner.stop();
        });
        QCOMPARE(awaitTask(runner.run()).value, BatchEnd::Stopped);
        // The stop comes after row 2, so the run stops at row 3, the next row, and only one DXF
        // exists.
        QCOMPARE(runner.stoppedAtRow(), 3);
        const QString folder = m_dir->filePath(u"out"_s);
        QCOMPARE(QDir(folder).entryList({u"*.dxf"_s}).size(), 1);
        // The report still lists all four rows after the stop. No temporary report file (the
        // report's path plus the suffix shown) is left behind, and the journal remains open for a
        // resume.
        QCOMPARE(reportLines(folder).size(), 4);
        QVERIFY(!QFileInfo::exists(BatchReport::pathIn(folder) + u".zemvista.tmp"_s));
        QVERIFY(BatchJournal::hasUnfinished(folder));
    }
};

// Creates a core application without a GUI. awaitTask, the server and the runner's signals need
// its event loop.
QTEST_GUILESS_MAIN(TestBatchRunner)
#include "tst_batchrunner.moc"
