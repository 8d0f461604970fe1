// The download flow of browser mode against a loopback server: repeats dropped within three
// seconds, the status rows and the result sheet, failures, the cookies and the Referer that go
// out, data addresses, and a flow that outlives its screen. The web origin and the API base are two
// host names of the same server, as the land registry's two sites are two hosts.
#include "testsavedialog.h"

#include <browsercontroller.h>
#include <browserprofile.h>
#include <resultpresenter.h>

#include <recordinghttpserver.h>

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QByteArray geographicDxf =
    "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n32.85\n20\n39.91\n30\nnan\n"
    "11\n32.8501\n21\n39.9102\n31\n0.0\n0\nENDSEC\n0\nEOF\n";

QNetworkCookie cookie(const char *name, const char *value, const QString &host)
{
    QNetworkCookie made(name, value);
    made.setDomain(host);
    made.setPath(u"/"_s);
    made.setHttpOnly(true);
    return made;
}

}  // namespace

class TestDownloadFlow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    std::unique_ptr<RecordingHttpServer> m_server;
    std::unique_ptr<TestSaveDialog> m_dialog;
    std::unique_ptr<FileOutput> m_output;
    std::unique_ptr<BrowserProfile> m_profile;
    std::unique_ptr<BrowserController> m_controller;
    ResultPresenter m_presenter;
    std::chrono::steady_clock::time_point m_now{};
    QList<AppStatus> m_statuses;
    QStringList m_snackBars;
    QList<int> m_sheets;

    QString webOrigin() const { return u"http://localhost:%1"_s.arg(m_server->port()); }
    QString apiHostUrl(const QString &path) const { return m_server->url(path); }
    QString webUrl(const QString &path) const { return webOrigin() + path; }

    // A controller of a screen whose land registry is the test server.
    void makeController(const QString &apiBase)
    {
        m_controller.reset();
        m_profile = std::make_unique<BrowserProfile>(webOrigin(), apiBase);
        m_controller = std::make_unique<BrowserController>();
        m_controller->setProfile(m_profile.get());
        m_controller->setFileOutput(m_output.get());
        m_controller->setPresenter(&m_presenter);
        m_controller->setClock([this] { return m_now; });
        connect(m_controller.get(), &BrowserController::statusChanged, this,
                [this] { m_statuses.append(m_controller->status()); });
        connect(m_controller.get(), &BrowserController::snackBarRequested, this,
                [this](const QString &text) { m_snackBars.append(text); });
        connect(m_controller.get(), &BrowserController::repairSheetRequested, this,
                [this](const QVariant &, int sheet) { m_sheets.append(sheet); });
    }

    QString apiBaseOnServer() const { return m_server->url(u"/megsiswebapi.v3.1/api/"_s); }

    void report(DownloadRequest request) { m_controller->handleDownload(std::move(request)); }

    static DownloadRequest request(const QString &url, const QString &method = u"GET"_s,
                                   std::optional<QString> body = std::nullopt)
    {
        DownloadRequest made;
        made.url = url;
        made.method = method;
        made.body = std::move(body);
        return made;
    }

private Q_SLOTS:
    // One server, dialog and file output for all cases, as the program has one of each: a
    // flow may still finish after its case has ended.
    void initTestCase()
    {
        m_server = std::make_unique<RecordingHttpServer>();
        m_server->setHandler([](const RecordedHttpRequest &request) {
            HttpTestResponse response;
            if (request.target.startsWith("/missing")) {
                response.status = 404;
                return response;
            }
            response.body = geographicDxf;
            return response;
        });
        m_dialog = std::make_unique<TestSaveDialog>(m_folder.path());
        m_output = std::make_unique<FileOutput>(m_dialog.get());
    }

    void init()
    {
        m_server->clear();
        m_dialog->asked.clear();
        m_dialog->holding = false;
        m_statuses.clear();
        m_snackBars.clear();
        m_sheets.clear();
        m_now = {};
        makeController(apiBaseOnServer());
    }

    void cleanup()
    {
        m_controller.reset();
        m_profile.reset();
    }

    // Offsets in milliseconds from the first report, each with its method; how many
    // downloads were started.
    void repeatsWithinThreeSeconds_data()
    {
        QTest::addColumn<QList<int>>("offsets");
        QTest::addColumn<QStringList>("methods");
        QTest::addColumn<int>("downloads");
        QTest::addRow("1 second apart: one")
            << QList{0, 1000} << QStringList{u"GET"_s, u"GET"_s} << 1;
        QTest::addRow("3 seconds after the first, one in between: two")
            << QList{0, 1000, 3000} << QStringList{u"GET"_s, u"GET"_s, u"GET"_s} << 2;
        QTest::addRow("2999 ms: still one")
            << QList{0, 2999} << QStringList{u"GET"_s, u"GET"_s} << 1;
        QTest::addRow("method letter case differs: two")
            << QList{0, 10} << QStringList{u"get"_s, u"GET"_s} << 2;
    }
    void repeatsWithinThreeSeconds()
    {
        QFETCH(QList<int>, offsets);
        QFETCH(QStringList, methods);
        QFETCH(int, downloads);
        const QString url = webUrl(u"/files/parsel.dxf"_s);
        for (qsizetype i = 0; i < offsets.size(); ++i) {
            m_now = std::chrono::steady_clock::time_point(std::chrono::milliseconds(offsets[i]));
            report(request(url, methods[i]));
        }
        QTRY_COMPARE(m_dialog->asked.size(), downloads);
        QTest::qWait(100);
        QCOMPARE(m_server->requests().size(), downloads);
    }

    void differentBodiesAreDifferentDownloads()
    {
        const QString url = webUrl(u"/files/form"_s);
        report(request(url, u"POST"_s, u"a=1"_s));
        report(request(url, u"POST"_s, u"a=2"_s));
        report(request(url, u"POST"_s, u"a=2"_s));
        QTRY_COMPARE(m_dialog->asked.size(), 2);
        QCOMPARE(m_server->requests().size(), 2);
    }

    void emptyAddressDoesNothing()
    {
        report(request(QString()));
        QTest::qWait(100);
        QVERIFY(m_statuses.isEmpty());
        QVERIFY(m_server->requests().isEmpty());
    }

    // Downloading, fetching, saved; the sheet; "Hazır" two seconds after it was closed.
    void statusRowsOfOneDownload_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("saved");
        QTest::addRow("DXF") << u"/files/parsel.dxf"_s << u"parsel.dxf"_s
                             << u"DXF düzeltildi ve kaydedildi: parsel.dxf"_s;
        QTest::addRow("other file")
            << u"/files/parsel.kml"_s << u"parsel.kml"_s << u"Kaydedildi: parsel.kml"_s;
    }
    void statusRowsOfOneDownload()
    {
        QFETCH(QString, path);
        QFETCH(QString, fileName);
        QFETCH(QString, saved);
        const QString url = webUrl(path);
        report(request(url));
        QTRY_COMPARE(m_sheets.size(), 1);
        QCOMPARE(m_statuses, (QList{AppStatus::downloading(url), AppStatus::fetching(),
                                    AppStatus::saved(fileName)}));
        QCOMPARE(m_controller->status().message, saved);
        QVERIFY(QFile::exists(m_folder.filePath(fileName)));

        // The status stays until the sheet is closed, and turns to "Hazır" 2 seconds after.
        QSignalSpy statusChanges(m_controller.get(), &BrowserController::statusChanged);
        QCoreApplication::processEvents();
        QVERIFY(statusChanges.isEmpty());
        QElapsedTimer sinceClosed;
        sinceClosed.start();
        m_controller->finishRepairSheet(m_sheets.first());
        QVERIFY(statusChanges.wait(int(BrowserController::readyDelay.count()) + 2000));
        QCOMPARE_GE(sinceClosed.elapsed(), BrowserController::readyDelay.count());
        QCOMPARE(statusChanges.size(), 1);
        QCOMPARE(m_controller->status(), AppStatus::ready());
        QVERIFY(m_snackBars.isEmpty());
    }

    // A later download's sheet is open: the earlier one's pause does not say "Hazır".
    void laterDownloadCancelsTheEarlierReadyPause()
    {
        report(request(webUrl(u"/files/ilk.dxf"_s)));
        QTRY_COMPARE(m_sheets.size(), 1);
        m_controller->finishRepairSheet(m_sheets.first());
        QTest::qWait(500);
        report(request(webUrl(u"/files/ikinci.dxf"_s)));
        QTRY_COMPARE(m_sheets.size(), 2);
        QTest::qWait(2000);
        QCOMPARE(m_controller->status(), AppStatus::saved(u"ikinci.dxf"_s));
        m_controller->finishRepairSheet(m_sheets.last());
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->status(), AppStatus::ready(), 3000);
    }

    void failureShowsStatusAndSnackBar()
    {
        const QString url = webUrl(u"/missing/parsel.dxf"_s);
        report(request(url));
        QTRY_COMPARE(m_snackBars.size(), 1);
        const QString error = u"HttpException: Sunucu hata kodu döndürdü: 404 — "_s + url;
        QCOMPARE(m_snackBars.first(), u"İndirme hatası: "_s + error);
        QCOMPARE(m_controller->status(), AppStatus::downloadFailed(error));
        QVERIFY(m_sheets.isEmpty());
        QVERIFY(m_dialog->asked.isEmpty());
    }

    // A long address, a data address above all, is shown in its short form in every message.
    void messagesShowShortAddresses()
    {
        const QString url = webUrl(u"/missing/"_s + QString(80, u'x'));
        report(request(url));
        QTRY_COMPARE(m_snackBars.size(), 1);
        const QString error = u"HttpException: Sunucu hata kodu döndürdü: 404 — "_s + shortUrl(url);
        QCOMPARE(m_snackBars.first(), u"İndirme hatası: "_s + error);
        QCOMPARE(m_controller->status(), AppStatus::downloadFailed(error));
    }

    // A data address reported as an address (a link, a new window) is the file itself.
    void dataAddressIsDecodedNotFetched()
    {
        DownloadRequest link = request(u"data:text/plain;base64,"_s +
                                       QString::fromLatin1(QByteArray("ada 1895").toBase64()));
        link.fileName = u"not.txt"_s;
        link.referer = webUrl(u"/sayfa"_s);
        report(link);
        QTRY_COMPARE(m_sheets.size(), 1);
        QVERIFY(m_server->requests().isEmpty());
        QFile saved(m_folder.filePath(u"not.txt"_s));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("ada 1895"));
        QCOMPARE(m_statuses.first(), AppStatus::downloading(webUrl(u"/sayfa"_s)));
    }

    void inMemoryDataIsDecodedNotFetched()
    {
        DownloadRequest blob = request(
            webUrl(u"/page"_s), u"BLOB"_s,
            u"data:application/dxf;base64,"_s + QString::fromLatin1(geographicDxf.toBase64()));
        blob.fileName = u"bellek.dxf"_s;
        report(blob);
        QTRY_COMPARE(m_sheets.size(), 1);
        QVERIFY(m_server->requests().isEmpty());
        QCOMPARE(m_dialog->asked, QStringList{u"bellek.dxf"_s});
        QCOMPARE(m_controller->status(), AppStatus::saved(u"bellek.dxf"_s));
    }

    // Store cookies of the download's address, the web application's cookies for the land
    // registry's hosts, then the page's own cookie text; and the Referer.
    void cookiesAndReferer_data()
    {
        QTest::addColumn<QString>("host");  // "web", "api" or "other"
        QTest::addColumn<QList<QNetworkCookie>>("stored");
        QTest::addColumn<std::optional<QString>>("pageCookies");
        QTest::addColumn<std::optional<QString>>("referer");
        QTest::addColumn<QByteArray>("cookieHeader");  // empty: no Cookie header
        QTest::addColumn<QString>("sentReferer");      // "<web>/" stands for the web origin

        const QString web = u"localhost"_s;
        const QString api = u"127.0.0.1"_s;
        QTest::addRow("page cookie replaces the store's value at its place")
            << u"web"_s << QList{cookie("a", "1", web), cookie("z", "9", web)}
            << std::optional<QString>(u"a=2; b=; =x; c"_s) << std::optional<QString>()
            << QByteArray("a=2; z=9; b=") << u"<web>/"_s;
        QTest::addRow("web application's cookies go to the API host too")
            << u"api"_s << QList{cookie("session", "S", web), cookie("api", "1", api)}
            << std::optional<QString>() << std::optional<QString>(u"https://page.example/q"_s)
            << QByteArray("api=1; session=S") << u"https://page.example/q"_s;
        QTest::addRow("a cookie of the API host is not replaced by the web application's")
            << u"api"_s << QList{cookie("x", "api", api), cookie("x", "web", web)}
            << std::optional<QString>() << std::optional<QString>() << QByteArray("x=api")
            << u"<web>/"_s;
        QTest::addRow("another host gets only its own cookies")
            << u"other"_s << QList{cookie("session", "S", web), cookie("own", "1", api)}
            << std::optional<QString>(u"a=2"_s) << std::optional<QString>() << QByteArray("own=1")
            << u"<web>/"_s;
        QTest::addRow("no cookies at all: no header")
            << u"web"_s << QList<QNetworkCookie>() << std::optional<QString>(u" ; "_s)
            << std::optional<QString>() << QByteArray() << u"<web>/"_s;
    }
    void cookiesAndReferer()
    {
        QFETCH(QString, host);
        QFETCH(QList<QNetworkCookie>, stored);
        QFETCH(std::optional<QString>, pageCookies);
        QFETCH(std::optional<QString>, referer);
        QFETCH(QByteArray, cookieHeader);
        QFETCH(QString, sentReferer);

        // For "other", the API lives elsewhere and 127.0.0.1 is no land-registry host.
        if (host == u"other")
            makeController(u"https://cbs.example.gov.tr/megsiswebapi.v3.1/api/"_s);
        for (const QNetworkCookie &c : stored) m_profile->cookies().add(c);

        DownloadRequest download =
            request(host == u"web" ? webUrl(u"/files/p.dxf"_s) : apiHostUrl(u"/files/p.dxf"_s));
        download.cookies = pageCookies;
        download.referer = referer;
        report(download);
        QTRY_COMPARE(m_dialog->asked.size(), 1);
        QCOMPARE(m_server->requests().size(), 1);
        const RecordedHttpRequest &sent = m_server->requests().first();
        QCOMPARE(sent.header("Cookie").value_or(QByteArray()), cookieHeader);
        QCOMPARE(sent.header("Cookie").has_value(), !cookieHeader.isEmpty());
        QCOMPARE(QString::fromUtf8(sent.header("Referer").value_or(QByteArray())),
                 QString(sentReferer).replace(u"<web>"_s, webOrigin()));
    }

    // The user leaves browser mode while the save dialog is open: the file is saved, and its
    // sheet, or the failure's snack bar, goes to whichever screen is current.
    void flowOutlivesItsScreen_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::addRow("saved") << true;
        QTest::addRow("the save fails") << false;
    }
    void flowOutlivesItsScreen()
    {
        QFETCH(bool, writable);
        TestSaveDialog dialog(writable ? m_folder.path() : m_folder.filePath(u"yok"_s));
        FileOutput output(&dialog);
        m_controller->setFileOutput(&output);
        QSignalSpy sheets(&m_presenter, &ResultPresenter::sheetRequested);
        QSignalSpy messages(&m_presenter, &ResultPresenter::messageRequested);
        dialog.holding = true;
        report(request(webUrl(u"/files/later.dxf"_s)));
        QTRY_COMPARE(dialog.asked.size(), 1);
        m_controller.reset();  // the user left browser mode while the save dialog was open
        dialog.holding = false;
        if (writable) {
            QTRY_COMPARE(sheets.size(), 1);
            const SavedDownload saved = sheets.first().first().value<SavedDownload>();
            QCOMPARE(saved.fileName, u"later.dxf"_s);
            QVERIFY(QFile::exists(saved.savedPath));
            QVERIFY(messages.isEmpty());
        } else {
            QTRY_COMPARE(messages.size(), 1);
            QVERIFY(messages.first().first().toString().startsWith(u"İndirme hatası: "_s));
            QVERIFY(sheets.isEmpty());
        }
        QVERIFY(m_sheets.isEmpty());
        QVERIFY(m_snackBars.isEmpty());
    }

    // The flow ends at once without the screen: nothing is left waiting for a sheet, and there
    // is no status row to turn back to "Hazır".
    void screenClosedWhileTheSheetIsOpen()
    {
        QCoro::Task<> flow = m_controller->handleDownload(request(webUrl(u"/files/sheet.dxf"_s)));
        QTRY_COMPARE(m_sheets.size(), 1);
        QVERIFY(!flow.isReady());
        m_controller.reset();
        QTRY_VERIFY_WITH_TIMEOUT(flow.isReady(), 500);
    }
};

QTEST_GUILESS_MAIN(TestDownloadFlow)
#include "tst_downloadflow.moc"
