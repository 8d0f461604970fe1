// Browser mode's rules without a web view: the status texts and the short form of addresses,
// which navigations are taken over, which load errors are not shown, which resources are
// logged, how a page's report is read, and which stored cookies a browser would send.
#include <appstatus.h>
#include <browsercontroller.h>
#include <browserprofile.h>
#include <cookiemirror.h>
#include <downloadrequest.h>
#include <navigationpolicy.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QTest>

using namespace Qt::StringLiterals;

// Registers AppStatus and the two optional types with the meta-type system, so QTest data columns
// can hold them and QFETCH can read them back.
Q_DECLARE_METATYPE(AppStatus)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<DownloadRequest>)

namespace {

// The base handed to every NavigationPolicy below. The rows expect two kinds of match against it:
// its host appearing anywhere in an address, and its path appearing under any other host.
const QString apiBase = u"http://cbs.example.gov.tr/megsiswebapi.v3.1/api/"_s;

// Builds a stored cookie with an explicit domain and path. The rows treat a domain with a leading
// dot as reaching sub-domains, and one without a dot as host-only.
QNetworkCookie cookie(const char *name, const char *value, const QString &domain,
                      const QString &path = u"/"_s)
{
    QNetworkCookie made(name, value);
    made.setDomain(domain);
    made.setPath(path);
    return made;
}

}  // namespace

class TestBrowserRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Absent and empty addresses both show as empty text. The cut falls at 60 characters: a
    // 60-character address stays whole, while a 61-character one keeps its first 57 characters
    // plus U+2026, giving 58 in all.
    void shortUrl_data()
    {
        QTest::addColumn<std::optional<QString>>("url");
        QTest::addColumn<QString>("shown");
        // The 29-character prefix plus 31 'a' characters makes exactly 60. The QCOMPARE keeps the
        // two boundary rows honest if the prefix is ever edited.
        const QString sixty = u"http://parsel.example.gov.tr/"_s + QString(31, u'a');
        QCOMPARE(sixty.size(), 60);
        QTest::addRow("absent") << std::optional<QString>() << QString();
        QTest::addRow("empty") << std::optional<QString>(QString()) << QString();
        QTest::addRow("60 characters whole") << std::optional(sixty) << sixty;
        QTest::addRow("61 characters cut to 57 and an ellipsis")
            << std::optional(sixty + u'b') << sixty.left(57) + QChar(0x2026);
    }
    void shortUrl()
    {
        QFETCH(std::optional<QString>, url);
        QFETCH(QString, shown);
        // The global-scope qualifier is needed because this slot is itself named shortUrl and
        // would otherwise hide the free function.
        QCOMPARE(::shortUrl(url), shown);
    }

    // Pairs each AppStatus factory with its kind and exact message text.
    void statusRows_data()
    {
        QTest::addColumn<AppStatus>("status");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // The 35-character prefix plus 40 'x' characters gives 75 characters, over the 60 limit.
        // So the loading message must carry the same 57-plus-ellipsis short form that shortUrl
        // gives.
        const QString longUrl = u"http://parsel.example.gov.tr/indir/"_s + QString(40, u'x');
        QTest::addRow("ready") << AppStatus::ready() << int(AppStatusKind::Idle) << u"Hazır"_s;
        QTest::addRow("loading") << AppStatus::loading(longUrl) << int(AppStatusKind::Loading)
                                 << u"Yükleniyor: "_s + longUrl.left(57) + QChar(0x2026);
        QTest::addRow("page ready") << AppStatus::pageReady() << int(AppStatusKind::Idle)
                                    << u"Hazır — sorgu yapın ve DXF indirin"_s;
        // The failure message wraps the engine code in the same sentence that loadErrorText
        // produces for it.
        QTest::addRow("page failed")
            << AppStatus::pageFailed(u"net::ERR_NAME_NOT_RESOLVED"_s) << int(AppStatusKind::Error)
            << u"Sayfa yüklenemedi: Sunucunun adresi bulunamadı (net::ERR_NAME_NOT_RESOLVED)"_s;
        QTest::addRow("downloading")
            << AppStatus::downloading(u"http://a.example/x.dxf"_s)
            << int(AppStatusKind::Downloading) << u"İndiriliyor: http://a.example/x.dxf"_s;
        QTest::addRow("fetching") << AppStatus::fetching() << int(AppStatusKind::Downloading)
                                  << u"Sunucudan dosya alınıyor…"_s;
        // A capitalised ".DXF" still gets the DXF message, so the extension test ignores letter
        // case. The "parsel.dxf.pdf" row below gets the plain message, so only the final extension
        // counts.
        QTest::addRow("saved DXF in capitals")
            << AppStatus::saved(u"PARSEL.DXF"_s) << int(AppStatusKind::Success)
            << u"DXF düzeltildi ve kaydedildi: PARSEL.DXF"_s;
        QTest::addRow("saved other")
            << AppStatus::saved(u"parsel.dxf.pdf"_s) << int(AppStatusKind::Success)
            << u"Kaydedildi: parsel.dxf.pdf"_s;
        QTest::addRow("download failed")
            << AppStatus::downloadFailed(u"FormatException: Geçersiz blob veri URL biçimi"_s)
            << int(AppStatusKind::Error)
            << u"İndirme başarısız: FormatException: Geçersiz blob veri URL biçimi"_s;
    }
    void statusRows()
    {
        QFETCH(AppStatus, status);
        QFETCH(int, kind);
        QFETCH(QString, message);
        // The kind travels as int, both in the column and in this comparison. Kind and message are
        // compared separately, so a failure names the part that differs.
        QCOMPARE(int(status.kind), kind);
        QCOMPARE(status.message, message);
    }

    // The engine's codes as sentences, the code kept for whoever helps; other texts unchanged.
    void loadErrorTexts_data()
    {
        // Expected rules: a known code becomes a sentence with the code in parentheses. Any
        // ERR_CERT_ code gets the certificate sentence. An unknown net:: code gets a generic
        // sentence. A text with no code passes through unchanged.
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("shown");
        QTest::addRow("refused") << u"net::ERR_CONNECTION_REFUSED"_s
                                 << u"Sunucu bağlantıyı reddetti (net::ERR_CONNECTION_REFUSED)"_s;
        QTest::addRow("offline") << u"net::ERR_INTERNET_DISCONNECTED"_s
                                 << u"İnternet bağlantısı yok (net::ERR_INTERNET_DISCONNECTED)"_s;
        QTest::addRow("a certificate, by its family")
            << u"net::ERR_CERT_DATE_INVALID"_s
            << u"Sunucunun güvenlik sertifikası geçersiz (net::ERR_CERT_DATE_INVALID)"_s;
        QTest::addRow("a code without a sentence")
            << u"net::ERR_QUIC_PROTOCOL_ERROR"_s
            << u"Bağlantı hatası (net::ERR_QUIC_PROTOCOL_ERROR)"_s;
        QTest::addRow("no code: as it came") << u"Not Found"_s << u"Not Found"_s;
    }
    void loadErrorTexts()
    {
        QFETCH(QString, description);
        QFETCH(QString, shown);
        QCOMPARE(loadErrorText(description), shown);
    }

    // Expected rules: only main-frame navigations are taken over. A ".dxf" path ending in any case
    // counts, with a query allowed but not a fragment. The query keys bicim, format and cikti
    // count when equal to dxf; outputformat does not. The API path counts on any host, and the API
    // host counts anywhere in the address.
    void navigationPolicy_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("mainFrame");
        QTest::addColumn<bool>("intercepted");
        const QString site = u"https://parsel.example.gov.tr"_s;
        QTest::addRow("DXF in capitals") << site + u"/files/PARSEL.DXF"_s << true << true;
        QTest::addRow("DXF in a sub-frame") << site + u"/files/PARSEL.DXF"_s << false << false;
        QTest::addRow("dxf with a query") << site + u"/parsel.dxf?x=1"_s << true << true;
        QTest::addRow("bicim=DXF") << site + u"/indir?ada=1&bicim=DXF"_s << true << true;
        QTest::addRow("format key after &") << site + u"/indir?a=1&format=dxf"_s << true << true;
        QTest::addRow("cikti key") << site + u"/indir?cikti=dxf"_s << true << true;
        QTest::addRow("dxf with a fragment") << site + u"/parsel.dxf#top"_s << true << false;
        QTest::addRow("outputformat is no key here")
            << site + u"/x?outputformat=dxf"_s << true << false;
        QTest::addRow("web API by name, any extension")
            << u"https://other.example/megsiswebapi.v3.1/api/parsel/1/2/3"_s << true << true;
        QTest::addRow("web API in a sub-frame")
            << u"https://other.example/megsiswebapi.v3.1/api/parsel/1/2/3"_s << false << false;
        QTest::addRow("API host anywhere in the address")
            << site + u"/?next=https://cbs.example.gov.tr/"_s << true << true;
        QTest::addRow("the web application's own page") << site + u"/"_s << true << false;
        QTest::addRow("a PDF") << site + u"/files/parsel.pdf"_s << true << false;
    }
    void navigationPolicy()
    {
        QFETCH(QString, url);
        QFETCH(bool, mainFrame);
        QFETCH(bool, intercepted);
        // A fresh policy is built for each row, so no state can carry from one row to the next.
        QCOMPARE(NavigationPolicy(apiBase).intercepts(url, mainFrame), intercepted);
    }

    void apiBaseWithoutHostTakesOverNothingByHost()
    {
        // When the base parses to no host, an ordinary page on an unrelated host must not be taken
        // over.
        QVERIFY(!NavigationPolicy(u"not an address"_s).intercepts(u"https://a.example/"_s, true));
    }

    // Expected rules: ERR_ABORTED is ignored, and so are texts containing "canceled" or
    // "connection was stopped" in any letter case. Real failures such as an unresolved name or a
    // refused connection are not ignored.
    void ignoredLoadErrors_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("ignored");
        QTest::addRow("aborted") << u"net::ERR_ABORTED"_s << true;
        QTest::addRow("canceled in any case") << u"The operation was Canceled"_s << true;
        QTest::addRow("connection stopped") << u"The Connection Was Stopped"_s << true;
        QTest::addRow("name not resolved") << u"net::ERR_NAME_NOT_RESOLVED"_s << false;
        QTest::addRow("refused") << u"net::ERR_CONNECTION_REFUSED"_s << false;
    }
    void ignoredLoadErrors()
    {
        QFETCH(QString, description);
        QFETCH(bool, ignored);
        // A static check, so no controller instance is needed.
        QCOMPARE(BrowserController::isIgnoredLoadError(description), ignored);
    }

    // Expected rules: "export" as a plain substring in any case (so "exports" matches), format=dxf
    // in any case, and "indir" in the path all mark a resource as logged. A style sheet is not
    // logged.
    void downloadResources_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("logged");
        QTest::addRow("Export in capitals") << u"https://a.example/Export/list"_s << true;
        QTest::addRow("exports, a plain substring") << u"https://a.example/exports"_s << true;
        QTest::addRow("format=dxf") << u"https://a.example/x?format=DXF"_s << true;
        QTest::addRow("indir") << u"https://a.example/web/indir?x=1"_s << true;
        QTest::addRow("a style sheet") << u"https://a.example/app.css"_s << false;
    }
    void downloadResources()
    {
        QFETCH(QString, url);
        QFETCH(bool, logged);
        QCOMPARE(BrowserProfile::isDownloadResource(url), logged);
    }

    // Reads the page's report into a DownloadRequest. A non-object gives nullopt. Nulls count as
    // absent. The method is kept exactly as written. Values that are not strings become their text
    // form.
    void downloadRequestFromPage_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<std::optional<DownloadRequest>>("request");
        // Only the url is set here; every other field keeps DownloadRequest's default. The
        // equality checks on each row depend on those defaults.
        DownloadRequest defaults;
        defaults.url = u"https://a.example/x.dxf"_s;
        QTest::addRow("not an object") << QByteArray("[1]") << std::optional<DownloadRequest>();
        QTest::addRow("only the address")
            << QByteArray("{'url':'https://a.example/x.dxf'}") << std::optional(defaults);
        QTest::addRow("nulls count as absent")
            << QByteArray(
                   "{'url':'https://a.example/x.dxf','method':null,'body':null,"
                   "'fileName':null,'referer':null,'cookies':null}")
            << std::optional(defaults);
        DownloadRequest full = defaults;
        full.method = u"post"_s;
        full.body = u"a=1"_s;
        full.fileName = u"p.dxf"_s;
        full.referer = u"https://a.example/"_s;
        full.cookies = u"a=1; b=2"_s;
        QTest::addRow("every field, method case kept")
            << QByteArray(
                   "{'url':'https://a.example/x.dxf','method':'post','body':'a=1',"
                   "'fileName':'p.dxf','referer':'https://a.example/','cookies':'a=1; b=2'}")
            << std::optional(full);
        DownloadRequest texts;
        texts.url = u"12"_s;
        texts.body = u"{\"a\":1}"_s;
        texts.fileName = u"true"_s;
        // The number 12 becomes "12", the object becomes compact JSON text, and true becomes
        // "true".
        QTest::addRow("values in their text form")
            << QByteArray("{'url':12,'body':{'a':1},'fileName':true}") << std::optional(texts);
        // A report with no url still yields a request, with the url left empty rather than
        // nullopt. Whoever acts on the request must therefore check the url.
        QTest::addRow("no address gives the empty text")
            << QByteArray("{'method':'GET'}") << std::optional(DownloadRequest{});
    }
    void downloadRequestFromPage()
    {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<DownloadRequest>, request);
        // Written with single quotes above.
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json).replace('\'', '"'));
        // fromJson takes a QJsonValue, so whichever of object or array the document holds is
        // wrapped. The "[1]" row reaches fromJson as an array.
        const QJsonValue value =
            document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        QCOMPARE(DownloadRequest::fromJson(value), request);
    }

    // The cookies a browser sends: domain, path, secure flag, expiry and order.
    void cookiesForUrl_data()
    {
        // Each row gives the cookies stored, in the order they were added, the address requested,
        // and the pairs expected, joined with "; ".
        QTest::addColumn<QList<QNetworkCookie>>("stored");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("sent");

        QTest::addRow("host-only cookie stays on its host")
            << QList{cookie("a", "1", u"parsel.example.gov.tr"_s)}
            << u"https://www.parsel.example.gov.tr/x"_s << QString();
        QTest::addRow("domain cookie reaches sub-domains")
            << QList{cookie("a", "1", u".example.gov.tr"_s)} << u"https://parsel.example.gov.tr/"_s
            << u"a=1"_s;
        // A domain cookie matches only at a label boundary. "badexample.gov.tr" ends with
        // "example.gov.tr" but has no dot before it, so it gets nothing.
        QTest::addRow("domain cookie does not reach a look-alike")
            << QList{cookie("a", "1", u".example.gov.tr"_s)} << u"https://badexample.gov.tr/"_s
            << QString();
        // "/app" matches only the same path or a path continuing with '/'. "/application" is
        // neither. "/application" also does not start with "/app/".
        QTest::addRow("path prefix only at a slash")
            << QList{cookie("a", "1", u"h.example"_s, u"/app"_s),
                     cookie("b", "2", u"h.example"_s, u"/app/"_s)}
            << u"http://h.example/application"_s << QString();
        QTest::addRow("path matches below it") << QList{cookie("a", "1", u"h.example"_s, u"/app"_s)}
                                               << u"http://h.example/app/indir"_s << u"a=1"_s;
        QNetworkCookie secure = cookie("s", "1", u"h.example"_s);
        secure.setSecure(true);
        QTest::addRow("secure cookie not over http")
            << QList{secure, cookie("p", "2", u"h.example"_s)} << u"http://h.example/"_s
            << u"p=2"_s;
        QTest::addRow("secure cookie over https")
            << QList{secure} << u"https://h.example/"_s << u"s=1"_s;
        QNetworkCookie expired = cookie("old", "1", u"h.example"_s);
        expired.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(-60));
        QNetworkCookie lasting = cookie("new", "2", u"h.example"_s);
        lasting.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
        QTest::addRow("expired cookie left out")
            << QList{expired, lasting} << u"http://h.example/"_s << u"new=2"_s;
        // Traced for /a/b/c: "deep" (/a/b, 4 characters) comes first, then "mid" (/a, 2
        // characters). The two "/" cookies follow in the order they were added: root1, then root2.
        QTest::addRow("longer path first, then the older")
            << QList{cookie("root1", "1", u"h.example"_s),
                     cookie("deep", "2", u"h.example"_s, u"/a/b"_s),
                     cookie("root2", "3", u"h.example"_s),
                     cookie("mid", "4", u"h.example"_s, u"/a"_s)}
            << u"http://h.example/a/b/c"_s << u"deep=2; mid=4; root1=1; root2=3"_s;
        // The two cookies differ in domain, so both are stored and both match. The output still
        // has one "a": it sits at the place the /a cookie earns, carrying the value "root".
        QTest::addRow("one name twice: the later value at the first place")
            << QList{cookie("a", "deep", u"h.example"_s, u"/a"_s),
                     cookie("a", "root", u".h.example"_s)}
            << u"http://h.example/a/x"_s << u"a=root"_s;
        // Same name, domain and path: the third add replaces the first. The replacement keeps the
        // first one's place, ahead of b.
        QTest::addRow("a replaced cookie keeps its place")
            << QList{cookie("a", "1", u"h.example"_s), cookie("b", "2", u"h.example"_s),
                     cookie("a", "3", u"h.example"_s)}
            << u"http://h.example/"_s << u"a=3; b=2"_s;
        QTest::addRow("ports do not matter") << QList{cookie("a", "1", u"localhost"_s)}
                                             << u"http://localhost:8181/web/indir"_s << u"a=1"_s;
        QTest::addRow("no cookies for other schemes")
            << QList{cookie("a", "1", u"h.example"_s)} << u"blob:http://h.example/123"_s
            << QString();
    }
    void cookiesForUrl()
    {
        QFETCH(QList<QNetworkCookie>, stored);
        QFETCH(QString, url);
        QFETCH(QString, sent);
        CookieMirror mirror;
        // Adds in list order; that order decides which cookie counts as older and which replaces
        // which.
        for (const QNetworkCookie &c : stored) mirror.add(c);
        QStringList pairs;
        const CookieMap map = mirror.cookiesForUrl(QUrl(url));
        // pairs() yields the pairs in send order. An empty map joins to empty text, which compares
        // equal to the QString() rows.
        for (const auto &[name, value] : map.pairs()) pairs.append(name + u'=' + value);
        QCOMPARE(pairs.join(u"; "_s), sent);
    }

    // Removal matches by name, domain and path, not by value: a cookie with an empty value removes
    // "a=1".
    void removedCookieIsNotSent()
    {
        CookieMirror mirror;
        mirror.add(cookie("a", "1", u"h.example"_s));
        mirror.add(cookie("b", "2", u"h.example"_s));
        mirror.remove(cookie("a", "", u"h.example"_s));
        QCOMPARE(mirror.cookiesForUrl(QUrl(u"http://h.example/"_s)).pairs(),
                 (CookieMap::Pairs{{u"b"_s, u"2"_s}}));
    }

    // Which cookies a native download's answer may put in the web profile: those the engine
    // would have kept from the same answer, never one for another site.
    void cookieFromOrigin_data()
    {
        // Expected rules for a Set-Cookie from a native download's answer: keep a host-only
        // cookie, one whose domain is the host itself, or one whose domain is above the host at a
        // label boundary. Reject another site, a look-alike suffix, a sub-domain of the host, an
        // IP address matched by suffix, Secure over plain http, and any non-http origin. An IP
        // address equal to the host is kept.
        QTest::addColumn<QByteArray>("setCookie");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("kept");

        QTest::addRow("host-only") << QByteArray("fileDownload=true; Path=/")
                                   << u"https://parsel.example.gov.tr/indir"_s << true;
        QTest::addRow("its own host as domain") << QByteArray("a=1; Domain=parsel.example.gov.tr")
                                                << u"https://parsel.example.gov.tr/"_s << true;
        QTest::addRow("a domain above the host") << QByteArray("a=1; Domain=.example.gov.tr")
                                                 << u"https://parsel.example.gov.tr/"_s << true;
        QTest::addRow("another site's domain") << QByteArray("oturum=X; Domain=tkgm.example")
                                               << u"https://cdn.example.net/f.dxf"_s << false;
        QTest::addRow("a look-alike suffix")
            << QByteArray("a=1; Domain=example.gov.tr") << u"https://badexample.gov.tr/"_s << false;
        QTest::addRow("a sub-domain of the host")
            << QByteArray("a=1; Domain=alt.parsel.example.gov.tr")
            << u"https://parsel.example.gov.tr/"_s << false;
        QTest::addRow("an address by suffix")
            << QByteArray("a=1; Domain=0.1") << u"http://10.0.0.1/"_s << false;
        QTest::addRow("an address itself")
            << QByteArray("a=1; Domain=127.0.0.1") << u"http://127.0.0.1:8181/"_s << true;
        QTest::addRow("secure over http")
            << QByteArray("a=1; Secure") << u"http://h.example/"_s << false;
        QTest::addRow("secure over https")
            << QByteArray("a=1; Secure") << u"https://h.example/"_s << true;
        QTest::addRow("not from http") << QByteArray("a=1") << u"file:///tmp/x"_s << false;
    }
    void cookieFromOrigin()
    {
        QFETCH(QByteArray, setCookie);
        QFETCH(QString, origin);
        QFETCH(bool, kept);
        // QCOMPARE on the size makes sure each row's text parses to exactly one cookie, so the
        // verdict concerns that cookie alone.
        const QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(setCookie);
        QCOMPARE(parsed.size(), 1);
        QCOMPARE(isCookieFromOrigin(parsed.constFirst(), QUrl(origin)), kept);
    }
};

// A QCoreApplication with no GUI is enough, since none of these rules needs a window or a web
// view.
QTEST_GUILESS_MAIN(TestBrowserRules)
#include "tst_browserrules.moc"
