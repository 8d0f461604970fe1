// Downloads as real web applications start them, with the libraries they ship (file-saver,
// downloadjs and StreamSaver as published; axios's and jQuery fileDownload's few lines as the
// libraries write them), forms posted to a new window or inside a frame, and data addresses:
// each, started by one press of "İndir", ends in one save dialog and one saved file with the
// page's name and bytes (a DXF repaired), with the server asked at most once.
#include "browserharness.h"

#include <dxfrepairer.h>

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {

const QByteArray geographicDxf =
    "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n32.85\n20\n39.91\n30\nnan\n"
    "11\n32.8501\n21\n39.9102\n31\n0.0\n0\nENDSEC\n0\nEOF\n";
const QByteArray csv = "ada;parsel;mahalle\n1895;12;K\xc4\xb1z\xc4\xb1lay\n";
const QByteArray kml = "<?xml version=\"1.0\"?><kml><Placemark/></kml>\n";

QByteArray binaryTable()
{
    QByteArray bytes;
    for (int i = 0; i < 512; ++i) bytes.append(char(i * 7 % 256));
    return bytes;
}

QByteArray repaired(const QByteArray &dxf)
{
    const DxfRepairResult result =
        DxfRepairer::repair(std::string_view(dxf.constData(), dxf.size()));
    return QByteArray(result.bytes.data(), qsizetype(result.bytes.size()));
}

QByteArray pathOf(const QByteArray &target)
{
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

QByteArray resource(const QString &name)
{
    QFile file(u":/pages/"_s + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

HttpTestResponse answer(const RecordedHttpRequest &request)
{
    const QByteArray path = pathOf(request.target);
    HttpTestResponse response;
    const auto header = [&response](const char *name, const QByteArray &value) {
        response.headers.append({QByteArray(name), value});
    };
    const auto attachment = [&](const QByteArray &type, const QByteArray &name,
                                const QByteArray &body) {
        header("Content-Type", type);
        header("Content-Disposition", "attachment; filename=\"" + name + '"');
        response.body = body;
    };
    if (path == "/" || path == "/libraries.html") {
        header("Content-Type", "text/html; charset=utf-8");
        response.body = path == "/" ? QByteArray("<!DOCTYPE html><p>Ana sayfa</p>")
                                    : resource(u"libraries.html"_s);
        header("Set-Cookie", "oturum=S1; Path=/; HttpOnly");
    } else if (path == "/frame.html") {
        header("Content-Type", "text/html; charset=utf-8");
        response.body =
            "<!DOCTYPE html><form id=\"rapor\" method=\"post\" action=\"/form/rapor\">"
            "<input name=\"ada\" value=\"7\"></form>";
    } else if (path.startsWith("/vendor/") || path.startsWith("/ss/")) {
        const QString name = QString::fromLatin1(path.mid(path.lastIndexOf('/') + 1));
        header("Content-Type", name.endsWith(u".html") ? "text/html; charset=utf-8"
                                                       : "text/javascript; charset=utf-8");
        response.body = resource(u"vendor/"_s + name);
        if (response.body.isEmpty())
            response.status = 404;
    } else if (path == "/export/rapor") {
        attachment("text/csv; charset=utf-8", "sunucu.csv", csv);
    } else if (path == "/export/parsel.dxf") {
        attachment("application/dxf", "parsel.dxf", geographicDxf);
    } else if (path == "/export/tablo") {
        attachment("application/octet-stream", "sunucu.xlsx", binaryTable());
    } else if (path == "/export/parsel.kml") {
        header("Content-Type", "application/vnd.google-earth.kml+xml");
        response.body = kml;
    } else if (path == "/form/rapor") {
        attachment("application/pdf", "rapor.pdf",
                   "%PDF-1.4 " + request.method + ' ' + request.body);
    } else if (path == "/form/sayfa") {
        header("Content-Type", "text/html; charset=utf-8");
        response.body = "<!DOCTYPE html><title>Sonu\xc3\xa7</title><p id=\"yanit\">" +
                        request.method + ' ' + request.body + "</p>";
    } else if (path.startsWith("/dosya/")) {
        header("Content-Type", "application/dxf");
        header("Set-Cookie", "fileDownload=true; Path=/");
        // A cookie for another site, which no browser keeps from this answer.
        header("Set-Cookie", "oturum=X; Domain=baska.example; Path=/");
        response.body = geographicDxf;
    } else {
        response.status = 404;
    }
    return response;
}

}  // namespace

class TestLibraryDownloads : public QObject
{
    Q_OBJECT

    std::unique_ptr<BrowserHarness> m_browser;

    QStringList savedFiles() const
    {
        return QDir(m_browser->folder()).entryList(QDir::Files, QDir::Name);
    }

    QByteArray saved(const QString &name) const
    {
        QFile file(QDir(m_browser->folder()).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    qsizetype requestsFor(const QByteArray &path) const
    {
        const QList<RecordedHttpRequest> &all = m_browser->server().requests();
        return std::count_if(all.cbegin(), all.cend(),
                             [&path](const auto &r) { return pathOf(r.target) == path; });
    }

    // Picks the page's pattern and presses "İndir".
    void press(const QString &pattern)
    {
        m_browser->run(
            u"window.pattern = '%1'; document.getElementById('indir').click();"_s.arg(pattern));
    }

public:
    static void initMain() { BrowserHarness::initialize(); }

private Q_SLOTS:
    void initTestCase() { m_browser = std::make_unique<BrowserHarness>(answer); }

    void init()
    {
        QVERIFY(m_browser->openScreen());
        QVERIFY(m_browser->load(m_browser->webOrigin() + u"/libraries.html"_s));
        m_browser->server().clear();
        m_browser->saveDialog().asked.clear();
        for (const QString &name : savedFiles())
            QFile::remove(QDir(m_browser->folder()).filePath(name));
        BrowserHarness::clearLog();
    }

    void cleanupTestCase() { m_browser.reset(); }

    void oneFilePerPress_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("path");    // the file's address on the server, if any
        QTest::addColumn<QByteArray>("method");  // how the server was asked for it, once

        QTest::addRow("file-saver's saveAs of a fetched answer: the page's name")
            << u"fileSaverAfterFetch"_s << u"rapor.csv"_s << csv << QByteArray("/export/rapor")
            << QByteArray("POST");
        QTest::addRow("file-saver's saveAs of a CSV made in the page")
            << u"fileSaverOfData"_s << u"liste.csv"_s << QByteArray("ada;parsel\n1895;12\n")
            << QByteArray() << QByteArray();
        QTest::addRow("downloadjs of an address (XMLHttpRequest, then a Blob link), repaired")
            << u"downloadjsOfUrl"_s << u"parsel.dxf"_s << repaired(geographicDxf)
            << QByteArray("/export/parsel.dxf") << QByteArray("GET");
        QTest::addRow("downloadjs of a data address")
            << u"downloadjsOfDataUrl"_s << u"veri.csv"_s << QByteArray("ada;parsel\n1895;12\n")
            << QByteArray() << QByteArray();
        QTest::addRow("axios POST with a Blob answer, saved through a link")
            << u"axiosBlob"_s << u"tablo.xlsx"_s << binaryTable() << QByteArray("/export/tablo")
            << QByteArray("POST");
        QTest::addRow("fetch, Blob, object address, clicked link")
            << u"fetchBlobLink"_s << u"parsel.kml"_s << kml << QByteArray("/export/parsel.kml")
            << QByteArray("GET");
        QTest::addRow("link to a data address with a download attribute")
            << u"dataLink"_s << u"not.txt"_s
            << QByteArray(
                   "\xc3\x87"
                   "ankaya 1895/12\n")
            << QByteArray() << QByteArray();
        QTest::addRow("form posted to a new window, answered with a file")
            << u"formToNewWindow"_s << u"rapor.pdf"_s
            << QByteArray("%PDF-1.4 POST ada=1895&parsel=12") << QByteArray("/form/rapor")
            << QByteArray("POST");
        QTest::addRow("form posted inside a frame: completed by the engine")
            << u"formInFrame"_s << u"rapor.pdf"_s << QByteArray("%PDF-1.4 POST ada=7")
            << QByteArray("/form/rapor") << QByteArray("POST");
        QTest::addRow("StreamSaver through its service worker: completed by the engine")
            << u"streamSaver"_s << u"akış.csv"_s << QByteArray("ada;parsel\n1895;12\n")
            << QByteArray() << QByteArray();
        QTest::addRow("jQuery fileDownload in a new window, repaired")
            << u"fileDownload"_s << u"parsel.dxf"_s << repaired(geographicDxf)
            << QByteArray("/dosya/parsel.dxf") << QByteArray("GET");
        QTest::addRow("jQuery fileDownload in a hidden frame, repaired")
            << u"fileDownloadFrame"_s << u"cerceve.dxf"_s << repaired(geographicDxf)
            << QByteArray("/dosya/cerceve.dxf") << QByteArray("GET");
    }
    void oneFilePerPress()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, method);

        press(pattern);
        WAIT_COMPARE(m_browser->saveDialog().asked, QStringList{fileName}, 15000);
        WAIT_COMPARE(savedFiles(), QStringList{fileName});
        QCOMPARE(saved(fileName), bytes);
        WAIT_VERIFY(m_browser->controller()->status().kind == AppStatusKind::Success);

        // Nothing more comes: held answers are let go 1.5 s after their last byte.
        BrowserHarness::pause(2500);
        QCOMPARE(m_browser->saveDialog().asked, QStringList{fileName});
        QCOMPARE(savedFiles(), QStringList{fileName});
        if (!path.isEmpty()) {
            QCOMPARE(requestsFor(path), 1);
            const auto &all = m_browser->server().requests();
            const auto sent = std::find_if(all.cbegin(), all.cend(), [&path](const auto &r) {
                return pathOf(r.target) == path;
            });
            QCOMPARE(sent->method, method);
        }
        // The page is where it was, and none of its scripts failed.
        QCOMPARE(m_browser->controller()->pageUrl(),
                 QUrl(m_browser->webOrigin() + u"/libraries.html"_s));
        QVERIFY2(BrowserHarness::log().filter(u"Uncaught"_s).isEmpty(),
                 qPrintable(BrowserHarness::log().filter(u"Uncaught"_s).join(u'\n')));
        const QString outcome =
            m_browser->evaluate(u"String(window.outcome['%1'])"_s.arg(pattern)).toString();
        QVERIFY2(!outcome.startsWith(u"failed"), qPrintable(outcome));
    }

    // A form posted to a new window that answers with a page: the page is shown in a window of
    // its own, the form's method and body kept; the web application stays where it was.
    void formToNewWindowShowsItsPage()
    {
        press(u"pageToNewWindow"_s);
        QObject *window = nullptr;
        WAIT_VERIFY((window = m_browser->screen()->findChild<QObject *>(u"pageWindow"_s)) &&
                    window->property("visible").toBool());
        QCOMPARE(requestsFor("/form/sayfa"), 1);
        QCOMPARE(m_browser->server().requests().constLast().method, QByteArray("POST"));
        QCOMPARE(m_browser->server().requests().constLast().body, QByteArray("ada=1895"));
        WAIT_COMPARE(window->property("title").toString(), u"Sonuç — Zemvista"_s);
        QCOMPARE(m_browser->controller()->pageUrl(),
                 QUrl(m_browser->webOrigin() + u"/libraries.html"_s));
        QVERIFY(m_browser->saveDialog().asked.isEmpty());
        QMetaObject::invokeMethod(window, "close");
        WAIT_VERIFY(!m_browser->screen()->findChild<QObject *>(u"pageWindow"_s));
    }

    // jQuery fileDownload learns of its success from the cookie the server's answer sets; the
    // same answer's cookie for another site stays out of the web profile.
    void fileDownloadIsToldOfItsSuccess()
    {
        press(u"fileDownload"_s);
        WAIT_COMPARE(m_browser->evaluate(u"String(window.outcome.fileDownload)"_s).toString(),
                     u"done"_s);
        BrowserHarness::pause(300);
        QVERIFY(m_browser->profile()
                    .cookies()
                    .cookiesForUrl(QUrl(u"http://baska.example/"_s))
                    .pairs()
                    .isEmpty());
    }
};

QTEST_MAIN(TestLibraryDownloads)
#include "tst_librarydownloads.moc"
