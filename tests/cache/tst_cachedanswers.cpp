// The land-registry operations with the answer cache beside them, against the stand-in: the
// registry is asked first and its good answers kept; a kept answer stands in only for the
// daily-limit refusal and for an answer that never arrived, marked with when it was kept.
#include <awaittask.h>
#include <cachedanswers.h>
#include <foldersavedialog.h>
#include <tkgmstandin.h>

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The daily-limit refusal text that errors end with; rows compare whole error strings, so each
// expected error is a prefix plus this text.
const QString limitRefusal =
    u"Günlük TKGM sorgu limitiniz dolmuş görünüyor. Sunucu farklı IP / bir süre sonra tekrar "
    "deneyin."_s;

// How the registry fails a request after the good answer was kept.
enum class Failure { DailyLimit, Gone, ServerError };

// Counts the recorded requests whose path contains pathPart, repeats included, so a test can tell
// how often the registry was really asked.
int requestsFor(const TkgmStandin &standin, const QByteArray &pathPart)
{
    int count = 0;
    // contains gives a bool, so each matching request adds exactly 1.
    for (const RecordedRequest &request : standin.requests())
        count += request.path().contains(pathPart);
    return count;
}

}  // namespace

// QFETCH needs Failure registered as a metatype before it can be a data column.
Q_DECLARE_METATYPE(Failure)

class TestCachedAnswers : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Replaced in init before every test function and data row; a Failure::Gone row resets it to
    // null, so nothing after fail() may use it in that row.
    std::unique_ptr<TkgmStandin> m_standin;
    // Built from the listening server's addresses and kept after a Gone failure, so its requests
    // go to an address where nothing listens.
    std::unique_ptr<TkgmClient> m_client;
    // Replaced in init, so a row never starts with answers another row kept.
    std::unique_ptr<AnswerCache> m_cache;

    // The server must listen before the client is built, because the client copies webOrigin and
    // apiBase from it; a failed listen makes QVERIFY return here before a client exists.
    void startStandin()
    {
        m_standin = std::make_unique<TkgmStandin>();
        QVERIFY(m_standin->listen());
        m_client = std::make_unique<TkgmClient>(m_standin->webOrigin(), m_standin->apiBase());
    }

    // Makes the registry fail the next requests as the row says.
    void fail(Failure failure, const QByteArray &path)
    {
        // DailyLimit refuses every later request, Gone leaves no server at all, and ServerError
        // answers only the given path with a 500 HTML page.
        switch (failure) {
            case Failure::DailyLimit:
                m_standin->setDailyLimit(0);
                break;
            case Failure::Gone: {
                // The client keeps its addresses; nothing listens there any more.
                m_standin.reset();
                break;
            }
            case Failure::ServerError:
                m_standin->setResponse(
                    path, StandinResponse{500, "<html><body>Hata</body></html>", "text/html", {}});
                break;
        }
    }

private Q_SLOTS:
    // QTest calls this before each test function and each data row, so every row starts with a
    // live registry, a new client and a new cache.
    void init()
    {
        startStandin();
        m_cache = std::make_unique<AnswerCache>(QString());
    }

    // While the registry answers, the cache never answers instead: every call reaches the registry
    // and none comes back marked with cachedAt.
    void registryIsAskedEveryTimeWhileItAnswers()
    {
        for (int i = 0; i < 3; ++i) {
            const TaskOutcome<UnitListAnswer> answer = awaitTask(
                listUnitsOrCached(m_client.get(), m_cache.get(), UnitLevel::Districts, u"6"_s));
            QVERIFY2(answer.value, qPrintable(answer.error));
            QVERIFY(!answer.value->cachedAt);
            QCOMPARE(answer.value->items.size(), 4);
        }
        // Three calls for province 6's districts, three requests seen.
        QCOMPARE(requestsFor(*m_standin, "idariYapi/ilceListe/6"), 3);

        for (int i = 0; i < 2; ++i) {
            const TaskOutcome<ParcelAnswer> answer = awaitTask(
                queryParcelOrCached(m_client.get(), m_cache.get(), 812, u"7"_s, u"202"_s));
            QVERIFY2(answer.value, qPrintable(answer.error));
            QVERIFY(!answer.value->cachedAt && !answer.value->registryError);
        }
        // Two parcel calls, two parcel requests; a second call is never served from what the first
        // kept.
        QCOMPARE(requestsFor(*m_standin, "parsel/812/7/202"), 2);
    }

    // Rows with kept false skip the first, successful fetch, so the cache has nothing; a non-empty
    // error means the second call must fail with exactly that text.
    void keptListStandsInOnlyForLimitOrSilence_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("error");

        QTest::addRow("daily limit, list kept") << Failure::DailyLimit << true << QString();
        // With nothing kept, the limit refusal passes through as the client's plain error.
        QTest::addRow("daily limit, nothing kept")
            << Failure::DailyLimit << false << u"TkgmApiException: 403: "_s + limitRefusal;
        QTest::addRow("registry gone, list kept") << Failure::Gone << true << QString();
        // Even with a kept list, a 500 is not covered: the HTML reply becomes this error instead
        // of the kept answer.
        QTest::addRow("server error is shown as it is")
            << Failure::ServerError << true
            << u"TkgmApiException: 500: Sunucu beklenmedik bir yanıt döndürdü (HTML)."_s;
    }

    void keptListStandsInOnlyForLimitOrSilence()
    {
        QFETCH(Failure, failure);
        QFETCH(bool, kept);
        QFETCH(QString, error);

        if (kept) {
            const TaskOutcome<UnitListAnswer> first = awaitTask(listUnitsOrCached(
                m_client.get(), m_cache.get(), UnitLevel::Neighbourhoods, u"1231"_s));
            QVERIFY2(first.value, qPrintable(first.error));
        }
        // Only ServerError uses the path; it must match the request the list call sends.
        fail(failure, "/megsiswebapi.v3.1/api/idariYapi/mahalleListe/1231");
        // Taken before the call, so cachedAt, set by the first fetch, lies before it;
        // secsTo(before) is then the age of the kept answer, which must be under a minute.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const TaskOutcome<UnitListAnswer> answer = awaitTask(
            listUnitsOrCached(m_client.get(), m_cache.get(), UnitLevel::Neighbourhoods, u"1231"_s));
        if (!error.isEmpty()) {
            QCOMPARE(answer.error, error);
            return;
        }
        QVERIFY2(answer.value, qPrintable(answer.error));
        QVERIFY(answer.value->cachedAt);
        QVERIFY(answer.value->cachedAt->secsTo(before) < 60);
        // The first item's name and points come from what the first fetch stored.
        QCOMPARE(answer.value->items.first().name, u"Ayrancı"_s);
        QVERIFY(answer.value->items.first().hasPoints());
    }

    // A kept parcel returns its stored record and carries the live refusal in registryError; the
    // parcel refusal has its own prefix, unlike the list one.
    void keptRecordCarriesTheRefusal()
    {
        const TaskOutcome<ParcelAnswer> first =
            awaitTask(queryParcelOrCached(m_client.get(), m_cache.get(), 812, u"7"_s, u"202"_s));
        QVERIFY2(first.value, qPrintable(first.error));
        m_standin->setDailyLimit(0);

        const TaskOutcome<ParcelAnswer> kept =
            awaitTask(queryParcelOrCached(m_client.get(), m_cache.get(), 812, u"7"_s, u"202"_s));
        QVERIFY2(kept.value, qPrintable(kept.error));
        QCOMPARE(kept.value->record, first.value->record);
        QVERIFY(kept.value->cachedAt);
        QCOMPARE(kept.value->registryError,
                 u"TkgmApiException: Parsel sorgusu başarısız (403): "_s + limitRefusal);

        // Another parcel was never kept: the refusal is shown as the screens always showed it.
        QCOMPARE(awaitTask(
                     queryParcelOrCached(m_client.get(), m_cache.get(), 123992, u"1895"_s, u"12"_s))
                     .error,
                 u"TkgmApiException: Parsel sorgusu başarısız (403): "_s + limitRefusal);
    }

    // Only the daily limit and a silent registry fall back to the kept file; a 500 fails even
    // though the file was kept.
    void keptFileStandsInForARefusedDownload_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<bool>("fromCache");

        QTest::addRow("daily limit") << Failure::DailyLimit << true;
        QTest::addRow("registry gone") << Failure::Gone << true;
        QTest::addRow("server error") << Failure::ServerError << false;
    }

    void keptFileStandsInForARefusedDownload()
    {
        QFETCH(Failure, failure);
        QFETCH(bool, fromCache);

        FolderSaveDialog dialog(m_dir.path());
        FileOutput output(&dialog);
        // The same download path that fail() targets for the ServerError row.
        const QString url = m_client->apiBase() + u"parsel/download/812/7/202/dxf"_s;
        const FetchRequest request{.referer = m_client->webOrigin() + u'/',
                                   .fileName = u"tkgm-parsel-812-7-202.dxf"_s,
                                   .url = url};
        const TaskOutcome<FileAnswer> first =
            awaitTask(fetchFileOrCached(&output, m_cache.get(), request));
        QVERIFY2(first.value, qPrintable(first.error));
        QVERIFY(!first.value->cachedAt);

        fail(failure, "/megsiswebapi.v3.1/api/parsel/download/812/7/202/dxf");
        const TaskOutcome<FileAnswer> second =
            awaitTask(fetchFileOrCached(&output, m_cache.get(), request));
        // A file fetch reports the 500 as an HttpException; only the start of the message is
        // compared.
        if (!fromCache) {
            QVERIFY(second.error.startsWith(u"HttpException: Sunucu hata kodu döndürdü: 500"_s));
            return;
        }
        QVERIFY2(second.value, qPrintable(second.error));
        QVERIFY(second.value->cachedAt);
        QCOMPARE(second.value->file.fileName, u"tkgm-parsel-812-7-202.dxf"_s);
        // The kept file has the name and the exact bytes of the first download.
        QCOMPARE(second.value->file.bytes, first.value->file.bytes);
    }

    // Passing a null cache leaves only the client: the limit refusal comes back as the same error
    // as the row where nothing was kept.
    void noCacheIsTheClientAlone()
    {
        m_standin->setDailyLimit(0);
        const TaskOutcome<UnitListAnswer> answer =
            awaitTask(listUnitsOrCached(m_client.get(), nullptr, UnitLevel::Districts, u"6"_s));
        QCOMPARE(answer.error, u"TkgmApiException: 403: "_s + limitRefusal);
    }
};

// Builds a main with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestCachedAnswers)
#include "tst_cachedanswers.moc"
