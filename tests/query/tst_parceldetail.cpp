// The parcel detail view's content and its file downloads, against the stand-in.
#include "heldsavedialog.h"

#include <parceldetailcontroller.h>

#include <fileoutput.h>
#include <saveddownload.h>
#include <tkgmclient.h>
#include <tkgmstandin.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <blockingwait.h>

#include <QCoro/QCoroTask>

using namespace Qt::StringLiterals;

namespace {

// The stand-in's parcel 812/7/202, as the land registry would give it.
ParcelRecord caferaga()
{
    // Fields are set one by one, so any field not named here, such as pafta, keeps its default and
    // counts as missing in the content rows.
    ParcelRecord record;
    record.ilAd = u"İstanbul"_s;
    record.ilId = 34;
    record.ilceAd = u"Kadıköy"_s;
    record.ilceId = 1421;
    record.mahalleAd = u"Caferağa"_s;
    record.mahalleId = 812;
    record.adaNo = u"7"_s;
    record.parselNo = u"202"_s;
    // Whitespace only: the "blank mevkii" content row expects no Mevki row, so the view has to
    // treat blank text the same as a missing value.
    record.mevkii = u"  "_s;
    record.nitelik = u"Arsa"_s;
    record.alan = u"812.5"_s;
    // Set but empty: the matching content row still expects a null summary, so an empty ozet is
    // treated like no ozet.
    record.ozet = u""_s;
    record.durum = u"Aktif"_s;
    record.zeminKmdurum = u"Ana Taşınmaz"_s;
    return record;
}

// Reads only the "text" key of each chip map, so the comparisons ignore whatever other keys the
// chips carry.
QStringList chipTexts(const ParcelDetailController &view)
{
    QStringList texts;
    for (const QVariant &chip : view.chips())
        texts.append(chip.toMap().value(u"text"_s).toString());
    return texts;
}

// "Title: label=value, label=value" per section.
QStringList sectionTexts(const ParcelDetailController &view)
{
    QStringList texts;
    for (const QVariant &section : view.sections()) {
        const QVariantMap map = section.toMap();
        QStringList rows;
        for (const QVariant &row : map.value(u"rows"_s).toList())
            rows.append(row.toMap().value(u"label"_s).toString() + u'=' +
                        row.toMap().value(u"value"_s).toString());
        // Row order is kept, so the expected strings check the order of rows as well as their
        // values; a section with no rows would come out as "Title: " with nothing after it.
        texts.append(map.value(u"title"_s).toString() + u": "_s + rows.join(u", "_s));
    }
    return texts;
}

}  // namespace

// One m_standin and one client serve every test; init() rebuilds the folder, the save dialog and
// the file output, so each test starts with no requests and an empty folder.
class TestParcelDetail : public QObject
{
    Q_OBJECT

private:
    // Records each request it receives; the tests compare its request list, and init() clears that
    // list before each test.
    TkgmStandin m_standin;
    std::unique_ptr<TkgmClient> m_client;
    // A fresh temporary folder per test, so the file-exists and folder-empty checks only see files
    // written by the current test.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<HeldSaveDialog> m_dialog;
    // Built from m_dialog.get(), so it is replaced together with m_dialog in init().
    std::unique_ptr<FileOutput> m_fileOutput;

    // Client and file output are attached before setRecord. The view is returned as a unique_ptr
    // so tests can reset it in the middle of a download.
    std::unique_ptr<ParcelDetailController> view(const ParcelRecord &record)
    {
        auto view = std::make_unique<ParcelDetailController>();
        view->setClient(m_client.get());
        view->setFileOutput(m_fileOutput.get());
        view->setRecord(record);
        return view;
    }

    // Closes each repair result sheet as soon as it is asked for.
    static void closeSheetsAtOnce(ParcelDetailController &view)
    {
        // Queued, so finishRepairSheet runs on a later turn of the event loop rather than inside
        // the emission. The view is the context object, so the connection ends when the view is
        // destroyed.
        connect(
            &view, &ParcelDetailController::repairSheetRequested, &view,
            [&view](const QVariant &, int sheet) { view.finishRepairSheet(sheet); },
            Qt::QueuedConnection);
    }

    // Cuts each path at "/parsel/download/", so the comparisons do not depend on the API base
    // prefix. Requests to any other path are left out.
    QList<QByteArray> downloadPaths() const
    {
        QList<QByteArray> paths;
        for (const RecordedRequest &request : m_standin.requests()) {
            if (request.path().contains("/parsel/download/"))
                paths.append(request.path().mid(request.path().indexOf("/parsel/download/")));
        }
        return paths;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The client is built only after listening succeeds, from the origin and API base that
        // m_standin reports.
        QVERIFY(m_standin.listen());
        m_client = std::make_unique<TkgmClient>(m_standin.webOrigin(), m_standin.apiBase());
    }

    void init()
    {
        // Clearing both lists keeps request counts and paths per test, for example the zero
        // requests expected when identifiers are missing.
        m_standin.clearRequests();
        m_standin.clearResponses();
        m_folder = std::make_unique<QTemporaryDir>();
        m_dialog = std::make_unique<HeldSaveDialog>(m_folder->path());
        const QString folder = m_folder->path();
        // Both StandardFolders entries return the temporary folder, so a fallback location also
        // lands inside m_folder.
        m_fileOutput = std::make_unique<FileOutput>(
            m_dialog.get(), StandardFolders{[folder] { return std::optional(folder); },
                                            [folder] {
                                                return std::optional(folder);
                                            }});
    }

    void content_data()
    {
        QTest::addColumn<ParcelRecord>("record");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<QStringList>("sections");

        // Every optional field is filled: the summary equals ozet, and pafta adds both a "Pafta:"
        // chip and a Pafta row in the registry section.
        ParcelRecord full = caferaga();
        full.mevkii = u"Moda"_s;
        full.pafta = u"F22-C-18"_s;
        full.ozet = u"İstanbul / Kadıköy / Caferağa — 7 Ada 202 Parsel"_s;
        // The title is "ada / parsel", which gives "7 / 202" here.
        QTest::addRow("every field")
            << full << u"7 / 202"_s << *full.ozet
            << QStringList{u"812.5 m²"_s, u"Arsa"_s, u"Pafta: F22-C-18"_s}
            << QStringList{
                   u"Konum: İl=İstanbul, İlçe=Kadıköy, Mahalle=Caferağa, Mevki=Moda"_s,
                   u"Tapu / Kadastro: Ada No=7, Parsel No=202, Pafta=F22-C-18, Nitelik=Arsa, "
                   "Alan=812.5 m², Durum=Aktif, Zemin=Ana Taşınmaz"_s,
                   u"Kimlikler: Mahalle ID=812, İlçe ID=1421, İl ID=34"_s};

        // caferaga() unchanged: the blank mevkii drops the Mevki row, the empty ozet gives a null
        // summary, and with no pafta there is neither a pafta chip nor a Pafta row.
        QTest::addRow("blank mevkii, empty ozet, no pafta")
            << caferaga() << u"7 / 202"_s << QString() << QStringList{u"812.5 m²"_s, u"Arsa"_s}
            << QStringList{u"Konum: İl=İstanbul, İlçe=Kadıköy, Mahalle=Caferağa"_s,
                           u"Tapu / Kadastro: Ada No=7, Parsel No=202, Nitelik=Arsa, "
                           "Alan=812.5 m², Durum=Aktif, Zemin=Ana Taşınmaz"_s,
                           u"Kimlikler: Mahalle ID=812, İlçe ID=1421, İl ID=34"_s};

        // With every place name gone, or only a tab, the Konum section disappears. Without ada or
        // parsel the title falls back to "- / -" and their rows go, while the ID section stays
        // because the IDs are still set.
        ParcelRecord noPlace = caferaga();
        noPlace.ilAd.reset();
        noPlace.ilceAd = u"\t"_s;
        noPlace.mahalleAd.reset();
        noPlace.mevkii.reset();
        noPlace.adaNo.reset();
        noPlace.parselNo.reset();
        QTest::addRow("no place, no numbers")
            << noPlace << u"- / -"_s << QString() << QStringList{u"812.5 m²"_s, u"Arsa"_s}
            << QStringList{
                   u"Tapu / Kadastro: Nitelik=Arsa, Alan=812.5 m², Durum=Aktif, "
                   "Zemin=Ana Taşınmaz"_s,
                   u"Kimlikler: Mahalle ID=812, İlçe ID=1421, İl ID=34"_s};

        // A default record gives no chips and no sections at all, but the title still reads "- /
        // -".
        QTest::addRow("empty record")
            << ParcelRecord() << u"- / -"_s << QString() << QStringList() << QStringList();
    }

    void content()
    {
        QFETCH(ParcelRecord, record);
        QFETCH(QString, title);
        QFETCH(QString, summary);
        QFETCH(QStringList, chips);
        QFETCH(QStringList, sections);

        const auto detail = view(record);
        QCOMPARE(detail->title(), title);
        QCOMPARE(detail->summary(), summary);
        QCOMPARE(chipTexts(*detail), chips);
        QCOMPARE(sectionTexts(*detail), sections);
    }

    // Each row removes exactly one of the three values that the download path is built from, as in
    // "/parsel/download/812/7/202/".
    void missingIdentifiersStopTheDownload_data()
    {
        QTest::addColumn<ParcelRecord>("record");
        ParcelRecord noAda = caferaga();
        noAda.adaNo.reset();
        ParcelRecord noId = caferaga();
        noId.mahalleId.reset();
        ParcelRecord noParsel = caferaga();
        noParsel.parselNo.reset();
        QTest::addRow("no adaNo") << noAda;
        QTest::addRow("no mahalleId") << noId;
        QTest::addRow("no parselNo") << noParsel;
    }

    void missingIdentifiersStopTheDownload()
    {
        QFETCH(ParcelRecord, record);
        const auto detail = view(record);
        QSignalSpy snack(detail.get(), &ParcelDetailController::snackBarRequested);
        QSignalSpy marker(detail.get(), &ParcelDetailController::downloadingFormatChanged);
        // The task ends without opening any dialog or sending any network request, so a blocking
        // wait is enough.
        blockingWait(detail->download(u"dxf"_s));
        QCOMPARE(snack.size(), 1);
        QCOMPARE(snack.first().first().toString(),
                 u"Bu parsel için indirilebilir kimlik bilgisi yok."_s);
        // Zero emissions, so the marker is never set at all, not merely set and then cleared.
        QCOMPARE(marker.size(), 0);
        QVERIFY(m_dialog->asked.isEmpty());
        // The check for missing identifiers happens before anything reaches m_standin.
        QCOMPARE(m_standin.requests().size(), 0);
    }

    void download_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("repaired");
        // Only DXF is expected to carry a repair result; the other formats still get a result
        // sheet, but without one.
        QTest::addRow("dxf") << u"dxf"_s << true;
        QTest::addRow("pdf") << u"pdf"_s << false;
        QTest::addRow("shape") << u"shape"_s << false;
    }

    void download()
    {
        QFETCH(QString, format);
        QFETCH(bool, repaired);

        const auto detail = view(caferaga());
        // Connected before the spy, yet the spy still counts the emission, because the close is
        // queued until after it.
        closeSheetsAtOnce(*detail);
        QSignalSpy sheets(detail.get(), &ParcelDetailController::repairSheetRequested);
        QSignalSpy snack(detail.get(), &ParcelDetailController::snackBarRequested);
        // With holding set, the dialog keeps its answer until release(), so the test can look at
        // the state while the dialog is open.
        m_dialog->holding = true;
        auto task = detail->download(format);
        // The marker is already set when download() returns, before any awaited step has finished.
        QCOMPARE(detail->downloadingFormat(), format);
        QVERIFY(QSignalSpy(m_dialog.get(), &HeldSaveDialog::opened).wait());
        // The name is built as tkgm-parsel-<mahalleId>-<adaNo>-<parselNo>.<format>, for example
        // "tkgm-parsel-812-7-202.pdf".
        const QString name = u"tkgm-parsel-812-7-202."_s + format;
        QCOMPARE(m_dialog->asked, QStringList{name});
        QCOMPARE(detail->downloadingFormat(), format);
        m_dialog->release(name);
        blockingWait(std::move(task));

        QCOMPARE(snack.size(), 0);
        // Exactly one sheet, even for formats whose result carries no repair.
        QCOMPARE(sheets.size(), 1);
        const auto saved = sheets.first().first().value<SavedDownload>();
        QCOMPARE(saved.fileName, name);
        QCOMPARE(saved.savedPath, m_folder->filePath(name));
        QVERIFY(QFile::exists(saved.savedPath));
        QCOMPARE(saved.repair.has_value(), repaired);
        // The marker is cleared only after the queued sheet close has run.
        QCOMPARE(detail->downloadingFormat(), QString());

        // Exactly one download request, with the path made from the record's three identifiers
        // plus the format.
        QCOMPARE(downloadPaths(),
                 QList<QByteArray>{"/parsel/download/812/7/202/" + format.toUtf8()});
        const RecordedRequest request = m_standin.requests().last();
        QCOMPARE(request.method, "GET");
        // The Referer header is the web origin with a trailing slash.
        QCOMPARE(request.header("Referer"), (m_standin.webOrigin() + u'/').toUtf8());
    }

    void markerFollowsTheLastStartedFormat()
    {
        const auto detail = view(caferaga());
        closeSheetsAtOnce(*detail);
        m_dialog->holding = true;
        auto dxf = detail->download(u"dxf"_s);
        auto pdf = detail->download(u"pdf"_s);
        // Two downloads overlap here; the marker shows the one started last.
        QCOMPARE(detail->downloadingFormat(), u"pdf"_s);
        // QTRY because the two dialogs open asynchronously.
        QTRY_COMPARE(m_dialog->asked.size(), 2);

        // Whichever finishes first clears the marker, though the other still runs.
        m_dialog->release(u"tkgm-parsel-812-7-202.dxf"_s);
        blockingWait(std::move(dxf));
        QCOMPARE(detail->downloadingFormat(), QString());
        m_dialog->release(u"tkgm-parsel-812-7-202.pdf"_s);
        blockingWait(std::move(pdf));
        QCOMPARE(detail->downloadingFormat(), QString());
        // Both downloads still reach m_standin after the marker was cleared early.
        QCOMPARE(downloadPaths().size(), 2);
    }

    void markerStaysUntilTheSheetIsClosed()
    {
        // closeSheetsAtOnce is not used here, so the sheet stays open until the test closes it.
        const auto detail = view(caferaga());
        QSignalSpy sheets(detail.get(), &ParcelDetailController::repairSheetRequested);
        // holding is not set, so the dialog answers at once and the first thing to wait on is the
        // sheet.
        auto task = detail->download(u"kml"_s);
        QVERIFY(sheets.wait());
        QCOMPARE(detail->downloadingFormat(), u"kml"_s);
        // The second signal argument is the sheet number that finishRepairSheet expects back.
        detail->finishRepairSheet(sheets.first().at(1).toInt());
        blockingWait(std::move(task));
        QCOMPARE(detail->downloadingFormat(), QString());
    }

    void failureShowsTheErrorText()
    {
        ParcelRecord unknown = caferaga();
        // m_standin has no parcel 812/8/202 and answers 404, as the expected snack text shows.
        unknown.adaNo = u"8"_s;
        const auto detail = view(unknown);
        QSignalSpy snack(detail.get(), &ParcelDetailController::snackBarRequested);
        QSignalSpy sheets(detail.get(), &ParcelDetailController::repairSheetRequested);
        blockingWait(detail->download(u"geojson"_s));
        QCOMPARE(sheets.size(), 0);
        QCOMPARE(snack.size(), 1);
        // The snack shows the prefix followed by the exception text, which includes the full
        // request URL built from apiBase.
        QCOMPARE(snack.first().first().toString(),
                 u"İndirme hatası: HttpException: Sunucu hata kodu döndürdü: 404 — "_s +
                     m_standin.apiBase() + u"parsel/download/812/8/202/geojson"_s);
        QCOMPARE(detail->downloadingFormat(), QString());
        // Nothing is written, not even a partial file.
        QVERIFY(QDir(m_folder->path()).isEmpty());
    }

    void downloadGoesOnAfterTheViewIsGone()
    {
        auto detail = view(caferaga());
        QSignalSpy sheets(detail.get(), &ParcelDetailController::repairSheetRequested);
        m_dialog->holding = true;
        auto task = detail->download(u"dxf"_s);
        QVERIFY(QSignalSpy(m_dialog.get(), &HeldSaveDialog::opened).wait());
        // The view is destroyed while the save dialog is still held open.
        detail.reset();
        m_dialog->release(u"tkgm-parsel-812-7-202.dxf"_s);
        blockingWait(std::move(task));
        // No sheet is requested after the view is gone, yet the file is still written.
        QCOMPARE(sheets.size(), 0);
        QVERIFY(QFile::exists(m_folder->filePath(u"tkgm-parsel-812-7-202.dxf"_s)));
    }

    void viewGoneWhileItsSheetIsOpenEndsTheDownload()
    {
        auto detail = view(caferaga());
        QSignalSpy sheets(detail.get(), &ParcelDetailController::repairSheetRequested);
        auto task = detail->download(u"pdf"_s);
        QVERIFY(sheets.wait());
        // Destroyed while its result sheet is open, with no close ever connected.
        detail.reset();
        // Would never return if the download waited for a sheet that no longer exists.
        blockingWait(std::move(task));
    }
};

// Builds a test main with no GUI application object; these tests use no clipboard or desktop
// services.
QTEST_GUILESS_MAIN(TestParcelDetail)
#include "tst_parceldetail.moc"
