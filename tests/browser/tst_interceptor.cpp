// The interception script and the navigation policy in the real web engine: one trigger per
// way a page starts a download, checked by what reaches the program (the report's label in
// the log; method, address and body of the program's own request; the name it saves under),
// the ways that must be left to the page, the arming window, the navigation decisions, the
// engine's own download notices, the cookies, and the bridge's refusal of other sites.
#include "browserharness.h"

#include <QFile>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A minimal DXF body served for plain file paths; fetchedFileStillReachesThePage compares its byte
// length with what the page read, so editing it moves that expectation with it.
const QByteArray sampleDxf = "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";

// Picks a reply by the target's path with any query cut off, so "/files/indir?bicim=DXF" is
// answered as "/files/indir". Branch order matters: "/lab.html" and the two attachment paths come
// before the generic ".html" and "/files/" rules, so "/files/sayfa.html" gets an HTML page rather
// than the DXF body, and anything unmatched gets 404.
HttpTestResponse answer(const RecordedHttpRequest &request)
{
    // With no '?', indexOf gives -1 and the whole target is kept; otherwise left() stops at the
    // first '?'. For example, "/files/get?cikti=dxf&ada=1+2" becomes "/files/get".
    const QByteArray path = request.target.left(
        request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?'));
    HttpTestResponse response;
    // Writes into the response captured by reference; each call appends one more content type
    // header and replaces the body.
    const auto html = [&response](const QByteArray &body) {
        response.headers.append(
            {QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")});
        response.body = body;
    };
    if (path == "/") {
        html("<!DOCTYPE html><html><body><p>Ana sayfa</p></body></html>");
    } else if (path == "/lab.html") {
        // The page comes from the test's resources. Its cookie is HttpOnly, so page script cannot
        // read it, and cookiesOfThePage relies on it still reaching the program's own request.
        QFile page(u":/pages/lab.html"_s);
        page.open(QIODevice::ReadOnly);
        html(page.readAll());
        response.headers.append(
            {QByteArray("Set-Cookie"), QByteArray("gizli=S1; Path=/; HttpOnly")});
    } else if (path == "/files/attach") {
        response.headers.append({QByteArray("Content-Type"), QByteArray("text/plain")});
        response.headers.append(
            {QByteArray("Content-Disposition"), QByteArray("attachment; filename=\"ek.dxf\"")});
        response.body = sampleDxf;
    } else if (path == "/files/report.pdf") {
        // The attachment disposition makes the engine itself start a download, which
        // engineDownloadIsFetchedNatively expects to end in a dialog asking for "rapor.pdf".
        response.headers.append({QByteArray("Content-Type"), QByteArray("application/pdf")});
        response.headers.append(
            {QByteArray("Content-Disposition"), QByteArray("attachment; filename=\"rapor.pdf\"")});
        response.body = "%PDF-1.4\n%%EOF\n";
    } else if (path.endsWith(".html")) {
        html("<!DOCTYPE html><html><body><p>Sayfa</p></body></html>");
    } else if (path.startsWith("/files/") || path.startsWith("/megsiswebapi")) {
        // No disposition here, so any save name for these paths is worked out on the program's
        // side; the web API prefix is served the same body.
        response.headers.append({QByteArray("Content-Type"), QByteArray("text/plain")});
        response.body = sampleDxf;
    } else {
        // Only the status is set; headers and body stay empty.
        response.status = 404;
    }
    return response;
}

// Clicks the page's element with id 'indir' to open the arming window before the rest of a
// trigger. The window lasts four seconds, as the log line in downloadFunctionWithoutAddressArms
// and the 4001 ms step in leftToThePage_data show.
const QString armFirst = u"document.getElementById('indir').click();"_s;

QString tapText(const char *id)
{
    // The id is placed between single quotes as it is, so it must not contain a quote.
    return u"document.getElementById('%1').click();"_s.arg(QLatin1String(id));
}

}  // namespace

// All test functions share one harness. init reloads the lab page and then clears the server's
// request record, the save dialog's record and the console log before each function and each data
// row, so every check sees only what that run set off.
class TestInterceptor : public QObject
{
    Q_OBJECT

    std::unique_ptr<BrowserHarness> m_browser;

    QString interceptLine(const QString &label) const
    {
        // Only the prefix up to the colon and space is matched, leaving the rest of the reported
        // line free.
        return u"[Zemvista] intercept "_s + label + u": "_s;
    }

    bool loadLab(const QString &origin = {})
    {
        // An empty origin means the harness's own web origin; the result is what load reports,
        // checked with QVERIFY by the callers.
        return m_browser->load((origin.isEmpty() ? m_browser->webOrigin() : origin) +
                               u"/lab.html"_s);
    }

public:
    // QTEST_MAIN calls initMain before it builds the application object, so whatever initialize
    // sets up happens before that.
    static void initMain() { BrowserHarness::initialize(); }

private Q_SLOTS:
    void initTestCase()
    {
        // answer becomes the test server's handler for the whole run; the harness is destroyed in
        // cleanupTestCase.
        m_browser = std::make_unique<BrowserHarness>(answer);
        QVERIFY(m_browser->openScreen());
    }

    void init()
    {
        QVERIFY(m_browser->openScreen());
        // Loading comes before the clears so the lab page's own request and its log lines are
        // dropped; tests that count requests or log lines would be off by them otherwise.
        QVERIFY(loadLab());
        m_browser->server().clear();
        m_browser->saveDialog().asked.clear();
        BrowserHarness::clearLog();
    }

    void cleanupTestCase() { m_browser.reset(); }

    void hooks_data()
    {
        // Each row is a script trigger and what must reach the program for it: the report label,
        // the native request, and the one name the save dialog is asked.
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("label");      // empty: taken over by the navigation policy
        QTest::addColumn<QByteArray>("method");  // empty: no request, the data came along
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("fileName");

        // The saved name is the download attribute or the address's last path segment; the rows
        // below show the segment rule with any query removed, e.g. "/files/indir?bicim=DXF" is
        // saved as "indir".
        QTest::addRow("link with a download attribute")
            << tapText("withDownloadText") << u"a-click"_s << QByteArray("GET")
            << QByteArray("/files/plan.pdf") << QByteArray() << u"plan.pdf"_s;
        QTest::addRow("link to a file by its extension, in capitals")
            << tapText("byExtensionText") << u"a-click"_s << QByteArray("GET")
            << QByteArray("/files/harita.KMZ") << QByteArray() << u"harita.KMZ"_s;
        QTest::addRow("link clicked from script")
            << u"const a = document.createElement('a'); a.href = '/files/cizim.dxf';"
               " a.download = 'cizim.dxf'; a.click();"_s
            << u"a.click()"_s << QByteArray("GET") << QByteArray("/files/cizim.dxf") << QByteArray()
            << u"cizim.dxf"_s;
        QTest::addRow("click event dispatched on a link")
            << u"const a = document.createElement('a'); a.href = '/files/olay.dxf';"
               " a.dispatchEvent(new MouseEvent('click', {bubbles: true}));"_s
            << u"a.dispatch"_s << QByteArray("GET") << QByteArray("/files/olay.dxf") << QByteArray()
            << u"olay.dxf"_s;
        // The body is the form's fields url-encoded in form order; the expected value depends on
        // the fields in lab.html.
        QTest::addRow("form with a checked DXF choice, sent")
            << u"document.getElementById('dxfForm').requestSubmit();"_s << u"form-submit"_s
            << QByteArray("POST") << QByteArray("/files/form") << QByteArray("bicim=DXF&ada=1895")
            << u"form"_s;
        QTest::addRow("form submitted from script")
            << u"document.getElementById('dxfForm').submit();"_s << u"form-submit"_s
            << QByteArray("POST") << QByteArray("/files/form") << QByteArray("bicim=DXF&ada=1895")
            << u"form"_s;
        // In a GET form the fields travel in the query, so the expected target carries them and
        // the body is empty.
        QTest::addRow("GET form: fields in the query, no body")
            << u"document.getElementById('getForm').requestSubmit();"_s << u"form-submit"_s
            << QByteArray("GET") << QByteArray("/files/get?cikti=dxf&ada=1+2") << QByteArray()
            << u"get"_s;
        QTest::addRow("new window for a file")
            << u"window.open('/files/pencere.zip');"_s << u"window.open"_s << QByteArray("GET")
            << QByteArray("/files/pencere.zip") << QByteArray() << u"pencere.zip"_s;
        // The second argument names the file; otherwise the last segment "kuresel" would be used.
        QTest::addRow("the page's undefined download function with an address")
            << u"download('/files/kuresel', 'kuresel.dxf');"_s << u"global-download"_s
            << QByteArray("GET") << QByteArray("/files/kuresel") << QByteArray()
            << u"kuresel.dxf"_s;
        // The argument object sets method and body explicitly, and the native request must follow
        // both.
        QTest::addRow("saveAs with an argument object")
            << u"saveAs({url: '/files/nesne', fileName: 'nesne.kml', method: 'POST', body: 'x=1'});"_s
            << u"global-saveAs"_s << QByteArray("POST") << QByteArray("/files/nesne")
            << QByteArray("x=1") << u"nesne.kml"_s;
        // Blob rows expect no native request at all: the data is handed over with the report, so
        // hooks returns before the request checks.
        QTest::addRow("the page's download function with a Blob")
            << u"download(new Blob(['0\\nEOF\\n'], {type: 'application/dxf'}), 'bellek.dxf');"_s
            << u"global-download(blob)"_s << QByteArray() << QByteArray() << QByteArray()
            << u"bellek.dxf"_s;
        // Reported although the request goes through fetch; the page still gets the body, as
        // fetchedFileStillReachesThePage checks.
        QTest::addRow("fetch answered as an attachment")
            << u"fetch('/files/attach').then((r) => r.text()).then((t) => { results.fetched = t.length; });"_s
            << u"fetch"_s << QByteArray("GET") << QByteArray("/files/attach") << QByteArray()
            << u"ek.dxf"_s;
        // The page opens with lower-case 'post', and the native request must carry "POST".
        QTest::addRow("XMLHttpRequest for a file")
            << u"const x = new XMLHttpRequest(); x.open('post', '/files/veri.geojson'); x.send('a=1');"_s
            << u"xhr"_s << QByteArray("POST") << QByteArray("/files/veri.geojson")
            << QByteArray("a=1") << u"veri.geojson"_s;
        // The three in-memory link rows differ only in how the click happens; a real click is
        // labelled "blob", while the scripted ones share the labels of the address-link rows.
        QTest::addRow("link to in-memory data, clicked")
            << u"const a = document.createElement('a');"
               " a.href = URL.createObjectURL(new Blob(['0\\nEOF\\n']));"
               " a.download = 'liste.dxf'; a.innerHTML = '<span id=\"blobText\">liste</span>';"
               " document.body.appendChild(a); document.getElementById('blobText').click();"_s
            << u"blob"_s << QByteArray() << QByteArray() << QByteArray() << u"liste.dxf"_s;
        QTest::addRow("link to in-memory data, clicked from script")
            << u"const a = document.createElement('a');"
               " a.href = URL.createObjectURL(new Blob(['0\\nEOF\\n'])); a.download = 'nesne.dxf';"
               " a.click();"_s
            << u"a.click()"_s << QByteArray() << QByteArray() << QByteArray() << u"nesne.dxf"_s;
        QTest::addRow("link to in-memory data, click dispatched")
            << u"const a = document.createElement('a');"
               " a.href = URL.createObjectURL(new Blob(['0\\nEOF\\n'])); a.download = 'olay.dxf';"
               " a.dispatchEvent(new MouseEvent('click'));"_s
            << u"a.dispatch"_s << QByteArray() << QByteArray() << QByteArray() << u"olay.dxf"_s;
        QTest::addRow("inserted frame")
            << u"const f = document.createElement('iframe'); f.src = '/files/cerceve.dxf';"
               " document.body.appendChild(f);"_s
            << u"iframe-insert"_s << QByteArray("GET") << QByteArray("/files/cerceve.dxf")
            << QByteArray() << u"cerceve.dxf"_s;
        // "/files/rapor" has no file extension, yet it is reported because the arming window is
        // open; armed labels carry the "-armed" suffix.
        QTest::addRow("frame inserted while armed")
            << armFirst +
                   u"const f = document.createElement('iframe'); f.src = '/files/rapor';"
                   " document.body.appendChild(f);"_s
            << u"iframe-insert-armed"_s << QByteArray("GET") << QByteArray("/files/rapor")
            << QByteArray() << u"rapor"_s;
        QTest::addRow("download link inserted while armed")
            << armFirst +
                   u"const a = document.createElement('a'); a.href = '/files/dinamik.kml';"
                   " document.body.appendChild(a);"_s
            << u"dyn-anchor-armed"_s << QByteArray("GET") << QByteArray("/files/dinamik.kml")
            << QByteArray() << u"dinamik.kml"_s;
        // While armed even a link to an .html page is taken, although the server would answer it
        // as a page.
        QTest::addRow("any link while armed")
            << armFirst + tapText("plainText") << u"a-click-armed"_s << QByteArray("GET")
            << QByteArray("/files/sayfa.html") << QByteArray() << u"sayfa.html"_s;
        QTest::addRow("any new window while armed")
            << armFirst + u"window.open('/files/sonuc');"_s << u"window.open-armed"_s
            << QByteArray("GET") << QByteArray("/files/sonuc") << QByteArray() << u"sonuc"_s;
        // Rows with an empty label go through the navigation policy, since the page address cannot
        // be hooked (see installationLog); the policy's log line with the full address is checked
        // instead.
        QTest::addRow("page address set to a DXF file")
            << u"location.href = '/files/konum.DXF';"_s << QString() << QByteArray("GET")
            << QByteArray("/files/konum.DXF") << QByteArray() << u"konum.DXF"_s;
        QTest::addRow("page address assigned a DXF format address")
            << u"location.assign('/files/indir?bicim=DXF');"_s << QString() << QByteArray("GET")
            << QByteArray("/files/indir?bicim=DXF") << QByteArray() << u"indir"_s;
    }
    // Waits on the save dialog first because it is the last step of a taken trigger; then checks
    // which route reported it, then the single native request.
    void hooks()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, label);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(QString, fileName);

        m_browser->run(trigger);
        // The comparison is exact, so a second dialog from a doubled report fails it if it has
        // arrived by then.
        WAIT_COMPARE(m_browser->saveDialog().asked, QStringList{fileName});
        if (label.isEmpty()) {
            // On the policy route no intercept line may appear at all; the expected policy line is
            // the web origin plus the target, e.g. its origin followed by "/files/konum.DXF".
            QVERIFY(!BrowserHarness::logContains(u"[Zemvista] intercept"_s));
            QVERIFY(BrowserHarness::logContains(u"[shouldOverrideUrlLoading] "_s +
                                                m_browser->webOrigin() +
                                                QString::fromUtf8(target)));
        } else {
            // On failure the whole console log is printed.
            QVERIFY2(BrowserHarness::logContains(interceptLine(label)),
                     qPrintable(BrowserHarness::log().join(u'\n')));
        }
        const QList<RecordedHttpRequest> native = m_browser->nativeRequests();
        if (method.isEmpty()) {
            QVERIFY(native.isEmpty());
            return;
        }
        // Exactly one request: a trigger seen by several hooks must still be reported once.
        QCOMPARE(native.size(), 1);
        QCOMPARE(native.first().method, method);
        QCOMPARE(native.first().target, target);
        QCOMPARE(native.first().body, body);
        // The page never went to the file.
        QCOMPARE(m_browser->controller()->pageUrl(), QUrl(m_browser->webOrigin() + u"/lab.html"_s));
    }

    // Interception must not take the data away from the page: the fetch resolves with the whole
    // body.
    void fetchedFileStillReachesThePage()
    {
        m_browser->run(
            u"fetch('/files/attach').then((r) => r.text()).then((t) => { results.fetched = t.length; });"_s);
        // sampleDxf is plain ASCII, so the length of the text the page read equals its byte size.
        WAIT_COMPARE(m_browser->evaluate(u"results.fetched"_s).toInt(), int(sampleDxf.size()));
    }

    // Nothing of these reaches the program: the page does what it does.
    void leftToThePage_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QByteArray>("pageRequest");  // the page the view loaded instead
        // Rows with an empty pageRequest expect the view to stay on the lab page.
        QTest::addRow("link under /export/ to a page")
            << tapText("exportPageText") << QByteArray("/export/item.html");
        QTest::addRow("PDF link without a download attribute")
            << tapText("pdfText") << QByteArray("/files/belge.pdf");
        // A revoked object address has nothing left to hand over, so the click is not reported.
        QTest::addRow("link to a revoked object address")
            << u"const u = URL.createObjectURL(new Blob(['x'])); URL.revokeObjectURL(u);"
               " const a = document.createElement('a'); a.href = u;"
               " a.innerHTML = '<span id=\"revoked\">x</span>'; document.body.appendChild(a);"
               " document.getElementById('revoked').click();"_s
            << QByteArray();
        // The arming window does not catch a link that only points at '#'.
        QTest::addRow("bare # link while armed") << armFirst + tapText("hashText") << QByteArray();
        // (with no DXF choice checked anywhere on the page, which would count as DXF mode)
        QTest::addRow("form whose DXF choice is not checked")
            << u"document.querySelector('#dxfForm [value=DXF]').checked = false;"
               " document.getElementById('plainForm').requestSubmit();"_s
            << QByteArray("/files/kaydet");
        // A file name without an address reports nothing here; it arms instead, as
        // downloadFunctionWithoutAddressArms shows.
        QTest::addRow("download function with a file name only")
            << u"download('parsel.dxf');"_s << QByteArray();
        // Date.now is moved 4001 ms ahead, just past the four-second window, so the new window
        // opens as a page.
        QTest::addRow("new window after the arming window closed")
            << armFirst +
                   u"const now = Date.now; Date.now = () => now() + 4001;"
                   " window.open('/files/sonra.html');"_s
            << QByteArray("/files/sonra.html");
    }
    void leftToThePage()
    {
        QFETCH(QString, trigger);
        QFETCH(QByteArray, pageRequest);
        m_browser->run(trigger);
        // The barrier below runs in whichever page is current: a script run while the view
        // is between two pages is lost with the page it ran in.
        if (!pageRequest.isEmpty()) {
            // Wait until the view shows the expected page and is not loading before the barrier
            // runs, or the barrier script would be lost with the page it ran in.
            BrowserController *browser = m_browser->controller();
            WAIT_VERIFY(browser->pageUrl().path().toUtf8() == pageRequest &&
                        browser->status().kind != AppStatusKind::Loading);
        }
        // Barrier: a file opened after the trigger takes the way a taken trigger would have,
        // so once it is asked about, whatever the trigger set off has arrived before it.
        m_browser->run(u"window.open('/files/engel.zip');"_s);
        // Any dialog means the barrier arrived; the exact comparison then proves the trigger asked
        // for nothing.
        WAIT_VERIFY(!m_browser->saveDialog().asked.isEmpty());
        QCOMPARE(m_browser->saveDialog().asked, QStringList{u"engel.zip"_s});
        const QStringList log = BrowserHarness::log();
        // The single intercept line has to be the barrier's own; the arming click itself logs
        // none.
        QVERIFY2(std::count_if(log.cbegin(), log.cend(),
                               [](const QString &line) {
                                   return line.contains(u"[Zemvista] intercept"_s);
                               }) == 1,
                 qPrintable(log.join(u'\n')));
        const QList<RecordedHttpRequest> native = m_browser->nativeRequests();
        // The only native request is the barrier's.
        QCOMPARE(native.size(), 1);
        QCOMPARE(native.first().target, QByteArray("/files/engel.zip"));
    }

    void armedWindowClosesAfterAnArmedReport()
    {
        // The first window.open is reported and closes the arming window, so the second opens its
        // .html page in the view, and only one native request is made.
        m_browser->run(armFirst + u"window.open('/files/bir'); window.open('/files/iki.html');"_s);
        WAIT_COMPARE(m_browser->saveDialog().asked, QStringList{u"bir"_s});
        WAIT_COMPARE(m_browser->controller()->pageUrl(),
                     QUrl(m_browser->webOrigin() + u"/files/iki.html"_s));
        QCOMPARE(m_browser->nativeRequests().size(), 1);
    }

    // Unlike the same call alone in leftToThePage_data, a download call without an address opens
    // the arming window, so the following .html window is taken and saved as "sonra.html".
    void downloadFunctionWithoutAddressArms()
    {
        m_browser->run(u"download('parsel.dxf'); window.open('/files/sonra.html');"_s);
        WAIT_COMPARE(m_browser->saveDialog().asked, QStringList{u"sonra.html"_s});
        QVERIFY(
            BrowserHarness::logContains(u"[Zemvista] download called without URL → ARMED 4s"_s));
        // The arming must come from the function call, not from a button click.
        QVERIFY(BrowserHarness::logContains(u"[Zemvista] indir-btn click"_s) == false);
    }

    void scriptRunsOncePerDocument()
    {
        // The installation lines logged when the lab page loaded, kept to compare against after
        // the second run.
        const QStringList installed = BrowserHarness::log();
        // The script sets this flag when it installs; a second run that saw it must do nothing.
        QVERIFY(m_browser->evaluate(u"window.__zemvistaHooked === true"_s).toBool());
        // Runs the interception script a second time in the same document through the view's
        // meta-object.
        QMetaObject::invokeMethod(m_browser->webView(), "runJavaScript",
                                  Q_ARG(QString, BrowserController::interceptorScript()));
        // Barrier: the page's console is one ordered stream, so a line logged after the
        // second run comes after anything that run logged.
        m_browser->run(u"console.log('engel');"_s);
        WAIT_VERIFY(BrowserHarness::log().size() > installed.size());
        // Exactly the old log plus the barrier line: any line from the second run would break the
        // equality.
        QCOMPARE(BrowserHarness::log(), installed + QStringList{u"[WebView/LOG] engel"_s});
        m_browser->run(tapText("withDownloadText"));
        // Hooks installed twice would report the click twice, giving two intercept lines and two
        // requests.
        WAIT_COMPARE(m_browser->saveDialog().asked.size(), 1);
        // Gives a late second report time to arrive before counting.
        BrowserHarness::pause(300);
        QCOMPARE(BrowserHarness::log().filter(u"[Zemvista] intercept"_s).size(), 1);
        QCOMPARE(m_browser->nativeRequests().size(), 1);
    }

    // The installation as the engine allows it: the page address cannot be hooked, and says so.
    void installationLog()
    {
        QVERIFY(m_browser->openScreen());
        // Only lines from the interception script are checked; the expected texts are prefixes,
        // and other lines may sit between them.
        const QStringList lines = BrowserHarness::log().filter(u"[Zemvista]"_s);
        const QStringList expected = {
            u"[WebView/LOG] [Zemvista] global function shim: window.download ✓"_s,
            u"[WebView/LOG] [Zemvista] global function shim: window.exportFile ✓"_s,
            u"[WebView/LOG] [Zemvista] hook: anchor.click() ✓"_s,
            u"[WebView/LOG] [Zemvista] hook: a.dispatchEvent ✓"_s,
            u"[WebView/LOG] [Zemvista] hook: form.submit() ✓"_s,
            u"[WebView/LOG] [Zemvista] hook: window.open ✓"_s,
            u"[WebView/ERROR] [Zemvista] hook: location.assign/replace FAILED"_s,
            u"[WebView/WARNING] [Zemvista] hook: location.href setter — descriptor not configurable"
            " desc=false set=false configurable=undefined"_s,
            u"[WebView/LOG] [Zemvista] direct location.href descriptor:"_s,
            u"[WebView/LOG] [Zemvista] hook: fetch ✓"_s,
            u"[WebView/LOG] [Zemvista] hook: XHR ✓"_s,
            u"[WebView/LOG] [Zemvista] download interceptor v3 installed"_s,
        };
        // Each search starts after the previous match, so the expected lines must appear in this
        // order; a missing or misplaced one fails with the full list printed.
        qsizetype at = 0;
        for (const QString &line : expected) {
            // QStringList::indexOf with a regular expression needs an exact match, so "^" plus the
            // escaped text plus ".*" turns it into a prefix match.
            const qsizetype found = lines.indexOf(
                QRegularExpression(u"^"_s + QRegularExpression::escape(line) + u".*"_s), at);
            QVERIFY2(found >= 0, qPrintable(line + u"\n---\n"_s + lines.join(u'\n')));
            at = found + 1;
        }
        // The observer line is waited for on its own and outside the ordered list, as it can come
        // after the rest.
        WAIT_VERIFY(
            BrowserHarness::logContains(u"[Zemvista] hook: MutationObserver ✓ (root=HTML)"_s));
    }

    void navigationPolicy_data()
    {
        QTest::addColumn<QString>("script");
        // The fragment row expects "/files/parsel.dxf" because the fragment is not part of the
        // request the server sees.
        QTest::addColumn<QString>("address");  // as the native side gets it, or the frame loads it
        QTest::addColumn<bool>("takenOver");
        QTest::addRow("DXF in capitals")
            << u"location.href = '/files/PLAN.DXF';"_s << u"/files/PLAN.DXF"_s << true;
        // A navigation in a sub-frame is not taken over even for a DXF address.
        QTest::addRow("DXF in a sub-frame")
            << u"frames[0].location.href = '/files/alt.DXF';"_s << u"/files/alt.DXF"_s << false;
        QTest::addRow("dxf with a query")
            << u"location.href = '/files/parsel.dxf?x=1';"_s << u"/files/parsel.dxf?x=1"_s << true;
        QTest::addRow("bicim=DXF") << u"location.href = '/files/indir?bicim=DXF';"_s
                                   << u"/files/indir?bicim=DXF"_s << true;
        QTest::addRow("dxf with a fragment")
            << u"location.href = '/files/parsel.dxf#top';"_s << u"/files/parsel.dxf"_s << false;
        QTest::addRow("web API page") << u"location.href = '/megsiswebapi.v3.1/api/parsel/1/2/3';"_s
                                      << u"/megsiswebapi.v3.1/api/parsel/1/2/3"_s << true;
    }
    // Records every status change, waits until the server has seen the address (from the program
    // or the frame), then pauses so a late native request is counted too.
    void navigationPolicy()
    {
        QFETCH(QString, script);
        QFETCH(QString, address);
        QFETCH(bool, takenOver);
        QList<AppStatus> statuses;
        connect(m_browser->controller(), &BrowserController::statusChanged, this,
                [&] { statuses.append(m_browser->controller()->status()); });
        m_browser->run(script);
        WAIT_VERIFY(std::any_of(m_browser->server().requests().cbegin(),
                                m_browser->server().requests().cend(),
                                [&](const auto &r) { return r.target == address.toUtf8(); }));
        BrowserHarness::pause(500);
        // One native request when taken over, none otherwise.
        QCOMPARE(m_browser->nativeRequests().size(), takenOver ? 1 : 0);
        if (takenOver) {
            QCOMPARE(m_browser->controller()->pageUrl(),
                     QUrl(m_browser->webOrigin() + u"/lab.html"_s));
            // The cancelled navigation shows neither a load nor an error.
            for (const AppStatus &status : std::as_const(statuses)) {
                QVERIFY2(
                    status.kind != AppStatusKind::Loading && status.kind != AppStatusKind::Error,
                    qPrintable(status.message));
            }
        }
    }

    void apiHostIsTakenOver()
    {
        // Any address on the API host is taken over, even an .html page, and saved under its last
        // segment.
        m_browser->run(u"location.href = '%1/files/sayfa.html';"_s.arg(m_browser->apiHostOrigin()));
        WAIT_COMPARE(m_browser->saveDialog().asked, QStringList{u"sayfa.html"_s});
        QCOMPARE(m_browser->nativeRequests().size(), 1);
    }

    void engineDownloadIsFetchedNatively()
    {
        // The attachment reply makes the engine report a download; the program logs it and fetches
        // the file itself.
        m_browser->run(u"location.href = '/files/report.pdf';"_s);
        WAIT_COMPARE(m_browser->saveDialog().asked, QStringList{u"rapor.pdf"_s});
        QVERIFY(BrowserHarness::logContains(u"[onDownloadStart] "_s + m_browser->webOrigin() +
                                            u"/files/report.pdf"_s));
        const QList<RecordedHttpRequest> native = m_browser->nativeRequests();
        QCOMPARE(native.size(), 1);
        QCOMPARE(native.first().target, QByteArray("/files/report.pdf"));
        // The final status names the file taken from the Content-Disposition header.
        WAIT_COMPARE(m_browser->controller()->status(), AppStatus::saved(u"rapor.pdf"_s));
    }

    // The HttpOnly cookie the page cannot read reaches the program's request, with the page's own.
    void cookiesOfThePage()
    {
        // The HttpOnly cookie must be absent from what page script sees.
        QVERIFY(!m_browser->evaluate(u"document.cookie"_s).toString().contains(u"gizli"_s));
        m_browser->run(tapText("withDownloadText"));
        WAIT_COMPARE(m_browser->nativeRequests().size(), 1);
        const QByteArray cookies =
            m_browser->nativeRequests().first().header("Cookie").value_or("");
        QVERIFY2(cookies.contains("gizli=S1"), cookies.constData());
        QVERIFY2(cookies.contains("gorunur=1"), cookies.constData());
        // The Referer must be the lab page's full address.
        QCOMPARE(m_browser->nativeRequests().first().header("Referer").value_or(""),
                 (m_browser->webOrigin() + u"/lab.html"_s).toUtf8());
    }

    void otherSitesAreRefused()
    {
        // The lab page from the other origin; the log is cleared again so only this page's lines
        // count.
        QVERIFY(loadLab(m_browser->otherOrigin()));
        BrowserHarness::clearLog();
        m_browser->run(u"download('/files/baska.dxf', 'baska.dxf');"_s);
        // The bridge logs the refusal; the pause then gives a request or dialog time to show up if
        // one were made anyway.
        WAIT_VERIFY(BrowserHarness::logContains(u"[zemvistaDownload] refused"_s));
        BrowserHarness::pause(300);
        QVERIFY(m_browser->nativeRequests().isEmpty());
        QVERIFY(m_browser->saveDialog().asked.isEmpty());
        // The navigation policy still works there.
        m_browser->run(u"location.href = '/files/baska.dxf';"_s);
        WAIT_VERIFY(BrowserHarness::logContains(u"[shouldOverrideUrlLoading] "_s +
                                                m_browser->otherOrigin() + u"/files/baska.dxf"_s));
        // A status other than Idle shows the policy acted on the navigation, while the view stays
        // on the lab page.
        WAIT_VERIFY(m_browser->controller()->status().kind != AppStatusKind::Idle);
        QCOMPARE(m_browser->controller()->pageUrl(),
                 QUrl(m_browser->otherOrigin() + u"/lab.html"_s));
    }

    void bridgeObjectCannotBeDeletedByThePage()
    {
        // The page tries to delete the bridge object over the web channel; the later click still
        // reaching the dialog shows it survived.
        m_browser->run(
            u"new QWebChannel(qt.webChannelTransport, (c) => c.objects.zemvista.deleteLater());"_s);
        BrowserHarness::pause(300);
        m_browser->run(tapText("withDownloadText"));
        WAIT_COMPARE(m_browser->saveDialog().asked, QStringList{u"plan.pdf"_s});
    }

    // The answer to a report comes while its page is there: one that came after the sheet
    // closed landed in the next page and failed there.
    void reportAnswerNeverReachesTheNextPage()
    {
        // Holding keeps the dialog from answering, so the report is still pending when the lab
        // page is reloaded.
        m_browser->saveDialog().holding = true;
        m_browser->run(tapText("withDownloadText"));
        WAIT_COMPARE(m_browser->saveDialog().asked.size(), 1);
        QVERIFY(loadLab());
        BrowserHarness::clearLog();
        m_browser->saveDialog().holding = false;
        QObject *sheet = nullptr;
        // The sheet is looked up by object name on each try and must also be opened before it is
        // closed.
        WAIT_VERIFY((sheet = m_browser->window()->findChild<QObject *>(u"repairResultSheet"_s)) &&
                    sheet->property("opened").toBool());
        QMetaObject::invokeMethod(sheet, "close");
        // Waits long enough for a late answer to reach the new page and show up as an uncaught
        // script error.
        BrowserHarness::pause(2500);
        QVERIFY2(BrowserHarness::log().filter(u"Uncaught"_s).isEmpty(),
                 qPrintable(BrowserHarness::log().join(u'\n')));
    }

    // The engine's own pages and every request in Turkish, whatever the desktop's language.
    void engineSpeaksTurkish()
    {
        // Listening and then closing gives a local port with nothing on it, so the connection is
        // refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        m_browser->controller()->openInThisView(QUrl(u"http://localhost:%1/"_s.arg(port)));
        WAIT_VERIFY(m_browser->controller()->status().kind == AppStatusKind::Error);
        // The status message must be in Turkish with the engine's error code appended.
        QCOMPARE(m_browser->controller()->status().message,
                 u"Sayfa yüklenemedi: Sunucu bağlantıyı reddetti (net::ERR_CONNECTION_REFUSED)"_s);
        // The engine's own error page must also be in Turkish.
        WAIT_VERIFY(m_browser->evaluate(u"document.body.innerText"_s)
                        .toString()
                        .contains(u"Bu siteye ulaşılamıyor"_s));
        // Cleared first so the search below finds only this load's request for the lab page.
        m_browser->server().clear();
        QVERIFY(loadLab());
        const QList<RecordedHttpRequest> &sent = m_browser->server().requests();
        const auto page = std::find_if(sent.cbegin(), sent.cend(),
                                       [](const auto &r) { return r.target == "/lab.html"; });
        QVERIFY(page != sent.cend());
        // The Accept-Language header sent with the page request.
        QCOMPARE(page->header("Accept-Language").value_or(""), QByteArray("tr-TR,tr;q=0.9"));
    }

    void loadErrorIsShown()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        // The same refused port; the status must equal the page failure built from the engine's
        // error code.
        m_browser->controller()->openInThisView(QUrl(u"http://localhost:%1/"_s.arg(port)));
        WAIT_COMPARE(m_browser->controller()->status(),
                     AppStatus::pageFailed(u"net::ERR_CONNECTION_REFUSED"_s));
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestInterceptor)
#include "tst_interceptor.moc"
