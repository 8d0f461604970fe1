// Browser mode on the land-registry stand-in's own web page, as `scripts/run.sh --dev` shows
// it: a parcel queried on the page, then every way the page starts a download ends in a saved
// file (DXF repaired), the result sheet and the status that says so. The page's downloads are
// answered only with its HttpOnly session cookie, so a saved file shows the cookie went along.
#include "browserharness.h"
#include "quickitems.h"

#include <standinwebapp.h>
#include <tkgmstandin.h>

#include <dxfrepairer.h>

#include <QFile>

using namespace Qt::StringLiterals;

class TestStandinWeb : public QObject
{
    Q_OBJECT

    TkgmStandin m_standin;
    QTemporaryDir m_folder;
    QTemporaryDir m_storage;
    std::unique_ptr<TestSaveDialog> m_dialog;
    std::unique_ptr<FileOutput> m_output;
    std::unique_ptr<BrowserProfile> m_profile;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    BrowserController *controller() const
    {
        QQuickItem *screen = findVisibleItem(m_window->contentItem(), u"browserScreen"_s);
        return screen ? screen->property("controller").value<BrowserController *>() : nullptr;
    }

    void run(const QString &script)
    {
        QQuickItem *screen = findVisibleItem(m_window->contentItem(), u"browserScreen"_s);
        QMetaObject::invokeMethod(screen->property("webView").value<QObject *>(), "runJavaScript",
                                  Q_ARG(QString, script));
    }

    // Queries the parcel on the page and picks the route; waits for the page to say so.
    bool queryParcel(const QString &route)
    {
        QFile script(u":/pages/standin-query.js"_s);
        if (!script.open(QIODevice::ReadOnly))
            return false;
        run(QString::fromUtf8(script.readAll()).arg(route));
        QObject *view = findVisibleItem(m_window->contentItem(), u"browserScreen"_s)
                            ->property("webView")
                            .value<QObject *>();
        return BrowserHarness::waitUntil(
            [view] { return view->property("title").toString() == u"sorgulandı"; }, 15000);
    }

public:
    static void initMain() { BrowserHarness::initialize(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_standin.listen());
        m_dialog = std::make_unique<TestSaveDialog>(m_folder.path());
        m_output = std::make_unique<FileOutput>(m_dialog.get());
        // Two host names for the stand-in's one port, as the land registry's two sites.
        m_profile = std::make_unique<BrowserProfile>(u"http://localhost:%1"_s.arg(m_standin.port()),
                                                     m_standin.apiBase(), m_storage.path());
        BrowserProfileForeign::instance = m_profile.get();
        FileOutputForeign::instance = m_output.get();
        QQuickStyle::setStyle(u"Material"_s);
        WebEngineTesting::start();
    }

    void init()
    {
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(u"qrc:/"_s);
        m_engine->loadData(
            "import QtQuick\nimport QtQuick.Controls\nimport Zemvista.Browser\n"
            "ApplicationWindow { visible: true; width: 1100; height: 800;"
            " BrowserScreen { anchors.fill: parent } }");
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        WAIT_VERIFY(controller() && controller()->status() == AppStatus::pageReady(), 15000);
        m_dialog->asked.clear();
        for (const QString &name : QDir(m_folder.path()).entryList(QDir::Files))
            QFile::remove(m_folder.filePath(name));
    }

    void cleanup()
    {
        m_engine.reset();
        m_window = nullptr;
    }

    void downloadRoutes_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("fileName");
        const QString base = u"TKGM_123992_1895_12."_s;
        for (const char *route :
             {"baglanti", "form", "blob", "pencere", "adres", "global", "cerceve"})
            QTest::addRow("%s, DXF", route)
                << QString::fromLatin1(route) << u"dxf"_s << base + u"dxf"_s;
        QTest::addRow("form, PDF (the engine's own download)")
            << u"form"_s << u"pdf"_s << base + u"pdf"_s;
        QTest::addRow("adres, KML (the engine's own download)")
            << u"adres"_s << u"kml"_s << base + u"kml"_s;
        QTest::addRow("pencere, GeoJSON (armed)")
            << u"pencere"_s << u"geojson"_s << base + u"geojson"_s;
        QTest::addRow("cerceve, shape (armed)") << u"cerceve"_s << u"shape"_s << base + u"zip"_s;
        QTest::addRow("blob, PDF") << u"blob"_s << u"pdf"_s << base + u"pdf"_s;
    }
    void downloadRoutes()
    {
        QFETCH(QString, route);
        QFETCH(QString, format);
        QFETCH(QString, fileName);
        BrowserController *browser = controller();
        QVERIFY(queryParcel(route));
        run(u"document.querySelector('[data-bicim=%1]').click();"_s.arg(format));
        const auto sheetOpen = [this] {
            QObject *sheet = m_window->findChild<QObject *>(u"repairResultSheet"_s);
            return sheet && sheet->property("opened").toBool();
        };
        WAIT_VERIFY(sheetOpen(), 15000);
        QCOMPARE(m_dialog->asked, QStringList{fileName});
        QCOMPARE(browser->status(), AppStatus::saved(fileName));
        QFile saved(m_folder.filePath(fileName));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        QFile fixture(u":/tkgm-standin/data/download/parsel."_s +
                      (format == u"shape" ? u"shape"_s : format));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        const QByteArray served = fixture.readAll();
        if (format == u"dxf") {
            const DxfRepairResult repaired =
                DxfRepairer::repair(std::string_view(served.constData(), served.size()));
            QVERIFY(repaired.nanFixed > 0);
            QCOMPARE(bytes, QByteArray(repaired.bytes.data(), qsizetype(repaired.bytes.size())));
        } else {
            QCOMPARE(bytes, served);
        }
    }
};

QTEST_MAIN(TestStandinWeb)
#include "tst_standinweb.moc"
