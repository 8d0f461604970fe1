// The guarded HTTP transfer: answers framed every way HTTP/1.1 allows, answers that hang,
// trickle, flood or stop short, and redirects with what they may carry along.
#include <awaittask.h>
#include <httptransfer.h>
#include <recordinghttpserver.h>
#include <tkgmstandin.h>
#include <transfererror.h>

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Short enough for a test, long enough for a loaded machine to answer a loopback request.
TransferLimits testLimits()
{
    // The 64 KiB and 16 KiB caps are the sizes the expected "64 KB" and "16 KB" messages below
    // report.
    TransferLimits limits;
    limits.stallTimeout = std::chrono::milliseconds(700);
    limits.maxBodyBytes = 64 * 1024;
    limits.maxHeaderBytes = 16 * 1024;
    return limits;
}

QString dataFile(const QString &name)
{
    // `NET_DATA_DIR` must expand to a string literal, since it is joined to "/" by literal
    // concatenation.
    return QStringLiteral(NET_DATA_DIR "/") + name;
}

// A server's side of TLS with a certificate of tests/net/data.
QSslConfiguration serverTls(const QString &certificate)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Every certificate file is paired with the same key.pem. A missing key stops the whole run
    // with `qFatal`.
    tls.setLocalCertificateChain(QSslCertificate::fromPath(dataFile(certificate)));
    QFile key(dataFile(u"key.pem"_s));
    if (!key.open(QIODevice::ReadOnly))
        qFatal("the TLS test key is missing");
    tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
    // The server asks no certificate of the client.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

// Blocks on the task returned by `sendHttp` until it finishes. The outcome holds either an error
// text or a response. An empty `trustedRoots` means the system's roots, per the TLS rows below.
TaskOutcome<HttpResponse> get(const QUrl &url, HttpHeaderList headers = {},
                              TransferLimits limits = testLimits(),
                              QList<QSslCertificate> trustedRoots = {})
{
    HttpRequest request;
    request.url = url;
    request.headers = std::move(headers);
    return awaitTask(sendHttp(std::move(request), limits, std::move(trustedRoots)));
}

}  // namespace

class TestHttpTransfer : public QObject
{
    Q_OBJECT

    TkgmStandin m_standin;
    const QString m_list = u"/app/modules/administrativeQuery/data/ilListe.json"_s;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_standin.listen()); }
    void init() { m_standin.clearRequests(); }

    // Each row is the raw byte stream a server sends back. `status` and `body` are only checked
    // when no error is expected, so error rows carry 0 and an empty body.
    void framing_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");

        const QString cutShort = u"Sunucunun yanıtı yarıda kesildi: "_s;
        const QString invalid = u"Sunucudan geçersiz bir HTTP yanıtı geldi."_s;
        QTest::addRow("content length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << 200
            << QByteArray("hello") << QString();
        // Bare LF line ends are accepted as well as CRLF.
        QTest::addRow("bare LF line ends") << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\nok")
                                           << 200 << QByteArray("ok") << QString();
        QTest::addRow("chunked, extension and trailer")
            << QByteArray(
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                   "4;name=x\r\nhell\r\n1\r\no\r\n0\r\nX-Checksum: 1\r\n\r\n")
            << 200 << QByteArray("hello") << QString();
        // With neither a length nor chunking, the body runs until the server closes.
        QTest::addRow("until the connection closes") << QByteArray("HTTP/1.1 200 OK\r\n\r\nhello")
                                                     << 200 << QByteArray("hello") << QString();
        // Interim 1xx answers, known or not, are skipped and the final answer is used. A 101 that
        // was never requested is invalid instead.
        QTest::addRow("interim 100 Continue first")
            << QByteArray(
                   "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\n"
                   "Content-Length: 2\r\n\r\nok")
            << 201 << QByteArray("ok") << QString();
        QTest::addRow("unknown interim 104 first")
            << QByteArray(
                   "HTTP/1.1 104 Upload Resumption Supported\r\nUpload-Draft: 3\r\n\r\n"
                   "HTTP/1.1 103 Early Hints\r\nLink: </s.css>\r\n\r\n"
                   "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
            << 200 << QByteArray("ok") << QString();
        QTest::addRow("101 that nobody asked for")
            << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\nhello") << 0
            << QByteArray() << invalid;
        // Repeated equal lengths are accepted, and bytes beyond the length are ignored: "hello,
        // and more" yields "hello".
        QTest::addRow("one length, repeated")
            << QByteArray(
                   "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5, 5\r\n\r\n"
                   "hello, and more")
            << 200 << QByteArray("hello") << QString();
        // Different lengths, whether on two lines or in one list, are refused. The message carries
        // both numbers.
        QTest::addRow("two lengths on two lines")
            << "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: 100\r\n"
               "Content-Length: 594\r\n\r\n" +
                   QByteArray(594, 'p')
            << 0 << QByteArray()
            << u"Sunucunun yanıtı iki farklı uzunluk bildirdi: 100 ve 594 bayt; yanıt "
               "kullanılmadı."_s;
        QTest::addRow("two lengths in one line")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2, 5\r\n\r\nhello") << 0
            << QByteArray()
            << u"Sunucunun yanıtı iki farklı uzunluk bildirdi: 2 ve 5 bayt; yanıt kullanılmadı."_s;
        // A length beside chunked framing, or any transfer coding other than chunked, is refused.
        QTest::addRow("a length beside chunks")
            << QByteArray(
                   "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n"
                   "\r\n5\r\nhello\r\n0\r\n\r\n")
            << 0 << QByteArray() << invalid;
        QTest::addRow("a transfer coding not asked for")
            << QByteArray(
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
                   "5\r\nhello\r\n0\r\n\r\n")
            << 0 << QByteArray() << invalid;
        // 2^64 + 5 would wrap to 5 in an unchecked reading.
        for (const char *length : {"+5", "0x5", "5 bytes", "-1", "", "18446744073709551621"}) {
            // `%s` gives each refused length form its own row name.
            QTest::addRow("Content-Length \"%s\"", length)
                << "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray(length) + "\r\n\r\nhello" << 0
                << QByteArray() << invalid;
        }
        // A chunk size must be bare hex digits.
        QTest::addRow("chunk size with 0x")
            << QByteArray(
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0x5\r\nhello\r\n"
                   "0\r\n\r\n")
            << 0 << QByteArray() << invalid;
        // Nowhere to go: the redirect itself is the answer.
        QTest::addRow("redirect to an address without a host")
            << QByteArray("HTTP/1.1 302 Found\r\nLocation: https:/0\r\nContent-Length: 0\r\n\r\n")
            << 302 << QByteArray() << QString();
        QTest::addRow("204 has no body")
            << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << 204 << QByteArray() << QString();
        // Cut-short messages report bytes announced and bytes received: 10 announced, 5 arrived.
        QTest::addRow("shorter than its Content-Length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello") << 0 << QByteArray()
            << cutShort + u"10 bayt bildirildi, 5 bayt geldi."_s;
        QTest::addRow("chunked without its last chunk")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n")
            << 0 << QByteArray() << cutShort + u"5 bayt geldi."_s;
        // Chunk "a" announces 10 bytes; only the 3 that arrived are counted. A chunked answer
        // without its final 0 chunk reports the 5 bytes it delivered.
        QTest::addRow("chunked, cut inside a chunk")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\nhel") << 0
            << QByteArray() << cutShort + u"3 bayt geldi."_s;
        // Answers cut inside the headers count 0 body bytes.
        QTest::addRow("cut inside the headers") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << 0
                                                << QByteArray() << cutShort + u"0 bayt geldi."_s;
        QTest::addRow("closed without an answer")
            << QByteArray() << 0 << QByteArray() << u"Sunucu yanıt vermeden bağlantıyı kapattı."_s;
        QTest::addRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << 0 << QByteArray()
                                  << invalid;
        QTest::addRow("chunk size not hex")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << 0
            << QByteArray() << invalid;
        // 65537 = 64 × 1024 + 1, so the announced length alone is refused before any body is read.
        // The chunk size 10001 in hex is the same number.
        QTest::addRow("Content-Length over the cap")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 65537\r\n\r\n") << 0 << QByteArray()
            << u"Sunucunun yanıtı çok büyük: en çok 64 KB kabul edilir."_s;
        QTest::addRow("chunks over the cap")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10001\r\n") << 0
            << QByteArray() << u"Sunucunun yanıtı çok büyük: en çok 64 KB kabul edilir."_s;
        // A 17 KiB header line with no end exceeds the 16 KiB cap.
        QTest::addRow("one header line over the cap")
            << "HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(17 * 1024, 'a') << 0 << QByteArray()
            << u"Sunucu yanıtının başlıkları çok büyük: en çok 16 KB kabul edilir."_s;
    }

    void framing()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);

        RecordingHttpServer server;
        // The server sends these bytes as they are, whatever the request.
        server.setRawAnswer(answer);
        const TaskOutcome<HttpResponse> outcome = get(QUrl(server.url(u"/x"_s)));
        QCOMPARE(outcome.error, error);
        // The value is only dereferenced when the transfer succeeded.
        if (error.isEmpty()) {
            QCOMPARE(outcome.value->statusCode, status);
            QCOMPARE(outcome.value->body, body);
        }
    }

    void foldedHeaderAndRequestLine()
    {
        RecordingHttpServer server;
        // An obsolete folded header, continued on a line starting with a tab, is joined with one
        // space. The lookup below uses a lower-case name.
        server.setRawAnswer(
            "HTTP/1.1 200 OK\r\nX-Folded: one\r\n\ttwo\r\nContent-Length: 0\r\n\r\n");
        const TaskOutcome<HttpResponse> outcome = get(QUrl(server.url(u"/x"_s)));
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.value->header("x-folded"), QByteArray("one two"));

        // The stand-in records the request as it arrived: path encoding kept, our headers in
        // order, nothing of a cookie jar.
        QVERIFY(get(QUrl(m_standin.webOrigin() + u"/a%2Fb%c3%a7?q=%7B1%7D"_s),
                    {{"Referer", "r"}, {"Accept", "*/*"}})
                    .value);
        const RecordedRequest request = m_standin.requests().constFirst();
        // The escapes arrive upper-cased, but %2F is not decoded to "/".
        QCOMPARE(request.target, QByteArray("/a%2Fb%C3%A7?q=%7B1%7D"));
        QList<QByteArray> names;
        for (const auto &[name, value] : request.headers) names.append(name);
        // Exactly these four headers are sent: Host first, the caller's in their given order,
        // Connection last.
        QCOMPARE(names, (QList<QByteArray>{"Host", "Referer", "Accept", "Connection"}));
    }

    void hostileAnswers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");

        // Expected messages come from `TransferError`'s own factories, so this test does not
        // repeat their wording.
        const TransferLimits limits = testLimits();
        const qsizetype size = m_standin.fixtureResponse(m_list).body.size();
        const auto text = [](const TransferError &error) {
            return error.message();
        };
        // Both the silent and the trickling answer are expected to end with the message built from
        // `stallTimeout`.
        QTest::addRow("silent") << u"silent"_s
                                << text(TransferError::timedOut(limits.stallTimeout));
        QTest::addRow("trickle") << u"trickle"_s
                                 << text(TransferError::timedOut(limits.stallTimeout));
        // The announced length is 1000 bytes more than what arrives. A chunked answer announces
        // none, hence `nullopt`.
        QTest::addRow("truncated")
            << u"truncated"_s << text(TransferError::truncated(size, size + 1000));
        QTest::addRow("truncated-chunked")
            << u"truncated-chunked"_s << text(TransferError::truncated(size, std::nullopt));
        QTest::addRow("huge") << u"huge"_s << text(TransferError::tooLarge(limits.maxBodyBytes));
        QTest::addRow("huge-unannounced")
            << u"huge-unannounced"_s << text(TransferError::tooLarge(limits.maxBodyBytes));
        QTest::addRow("header-bomb")
            << u"header-bomb"_s << text(TransferError::headersTooLarge(limits.maxHeaderBytes));
        QTest::addRow("conflicting-lengths")
            << u"conflicting-lengths"_s << text(TransferError::conflictingLengths(100, size));
        // An unknown interim answer is skipped, and the fixture body must still arrive intact.
        QTest::addRow("unknown-interim") << u"unknown-interim"_s << QString();
    }

    void hostileAnswers()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        const TaskOutcome<HttpResponse> outcome =
            get(QUrl(m_standin.webOrigin() + u"/hostile/"_s + kind + m_list));
        QCOMPARE(outcome.error, error);
        if (error.isEmpty())
            QCOMPARE(outcome.value->body, m_standin.fixtureResponse(m_list).body);
    }

    void tls_data()
    {
        QTest::addColumn<QString>("certificate");  // empty: the server speaks plain HTTP
        QTest::addColumn<bool>("trustTestCa");
        QTest::addColumn<QString>("error");

        // Shared tail of the certificate messages; the host appears as 127.0.0.1.
        const QString refused = u"; güvenli bağlantı kurulamadı: 127.0.0.1"_s;
        QTest::addRow("issued by a trusted CA") << u"localhost.pem"_s << true << QString();
        QTest::addRow("self-signed") << u"self-signed.pem"_s << true
                                     << u"Sunucunun sertifikası kendinden imzalı"_s + refused;
        QTest::addRow("issued for another host name")
            << u"other.test.pem"_s << true
            << u"Sunucunun sertifikası bu adrese verilmemiş"_s + refused;
        // Without roots of its own the client trusts the system's, which know no test CA.
        QTest::addRow("issuer unknown to the system")
            << u"localhost.pem"_s << false
            << u"Sunucunun sertifikası güvenilen bir makamca verilmemiş"_s + refused;
        // A plain HTTP server reached over https fails the handshake, and the message carries no
        // certificate reason.
        QTest::addRow("no TLS at all")
            << QString() << true << u"Sunucuyla güvenli bağlantı kurulamadı: 127.0.0.1"_s;
    }

    void tls()
    {
        QFETCH(QString, certificate);
        QFETCH(bool, trustTestCa);
        QFETCH(QString, error);

        // A pointer is used because the server is built with or without a TLS configuration.
        const auto server = certificate.isEmpty()
                                ? std::make_unique<RecordingHttpServer>()
                                : std::make_unique<RecordingHttpServer>(serverTls(certificate));
        server->setRawAnswer("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret");
        QUrl url(server->url(u"/x"_s));
        // The server reports an http URL; switching the scheme makes the client use TLS on the
        // same port.
        url.setScheme(u"https"_s);
        // Only ca.pem is trusted when `trustTestCa` is set. Otherwise the empty list leaves the
        // system roots in use.
        const QList<QSslCertificate> roots = trustTestCa
                                                 ? QSslCertificate::fromPath(dataFile(u"ca.pem"_s))
                                                 : QList<QSslCertificate>();
        const TaskOutcome<HttpResponse> outcome = get(url, {}, testLimits(), roots);
        QCOMPARE(outcome.error, error);
        if (error.isEmpty())
            QCOMPARE(outcome.value->body, QByteArray("secret"));
    }

    void redirectElsewhereDropsCookieAndReferer()
    {
        const TaskOutcome<HttpResponse> outcome =
            get(QUrl(m_standin.webOrigin() + u"/hostile/redirect-elsewhere"_s + m_list),
                {{"Referer", m_standin.webOrigin().toUtf8() + '/'}, {"Cookie", "s=1"}});
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.value->url.host(), u"localhost"_s);
        QCOMPARE(outcome.value->body, m_standin.fixtureResponse(m_list).body);

        const QList<RecordedRequest> requests = m_standin.requests();
        // Exactly two requests: the original, which still carries the Cookie, and the redirected
        // one.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).header("Cookie"), QByteArray("s=1"));
        QCOMPARE(requests.at(1).target, m_list.toUtf8());
        QCOMPARE(requests.at(1).header("Host"),
                 "localhost:" + QByteArray::number(m_standin.port()));
        // Sent to another host, the redirected request carries neither Cookie nor Referer.
        QCOMPARE(requests.at(1).header("Cookie"), std::nullopt);
        QCOMPARE(requests.at(1).header("Referer"), std::nullopt);
    }

    void redirectedRequest_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QByteArray>("expectedMethod");
        QTest::addColumn<QList<QByteArray>>("expectedHeaders");  // names, in order
        QTest::addColumn<bool>("keepsBody");
        QTest::addColumn<QString>("error");

        // `noBody` drops Content-Type with the body; `stripped` drops Referer and Cookie.
        const QList<QByteArray> all{"Referer", "Cookie", "Content-Type", "Accept"};
        const QList<QByteArray> noBody{"Referer", "Cookie", "Accept"};
        const QList<QByteArray> stripped{"Content-Type", "Accept"};
        const QString from = u"https://api.registry.test/dl"_s;
        const QString refused =
            u"Sunucu güvenli bağlantıdan şifresiz bir adrese yönlendirdi; "
            "yönlendirme izlenmedi: "_s;
        QTest::addRow("same host keeps everything")
            << QByteArray("POST") << from << 307 << u"https://api.registry.test/v2/dl"_s
            << QByteArray("POST") << all << true << QString();
        // The target matches the host in the Referer, though not the request's host, and keeps
        // Cookie and Referer.
        QTest::addRow("the Referer's host is the registry's too")
            << QByteArray("POST") << from << 308 << u"https://web.registry.test/dl"_s
            << QByteArray("POST") << all << true << QString();
        // A 307 to another host keeps the POST and its body but strips Cookie and Referer.
        QTest::addRow("another host gets neither Cookie nor Referer")
            << QByteArray("POST") << from << 307 << u"https://cdn.example.test/f"_s
            << QByteArray("POST") << stripped << true << QString();
        QTest::addRow("host compared without letter case")
            << QByteArray("GET") << from << 302 << u"https://API.Registry.TEST/x"_s
            << QByteArray("GET") << noBody << false << QString();
        // After a POST, a 302 or 303 becomes a GET and drops the body and Content-Type. A 307 or
        // 308 keeps the method and body.
        QTest::addRow("303 after a POST is a GET without body")
            << QByteArray("POST") << from << 303 << u"https://api.registry.test/r"_s
            << QByteArray("GET") << noBody << false << QString();
        QTest::addRow("302 after a POST is a GET")
            << QByteArray("POST") << from << 302 << u"https://api.registry.test/r"_s
            << QByteArray("GET") << noBody << false << QString();
        QTest::addRow("http to https")
            << QByteArray("GET") << u"http://api.registry.test/"_s << 301
            << u"https://api.registry.test/"_s << QByteArray("GET") << noBody << false << QString();
        // Leaving https for http, or for any scheme other than http and https, is refused. The
        // message ends with the target.
        QTest::addRow("https to http is refused")
            << QByteArray("GET") << from << 302 << u"http://api.registry.test/dl"_s << QByteArray()
            << QList<QByteArray>() << false << refused + u"http://api.registry.test/dl"_s;
        QTest::addRow("no other scheme")
            << QByteArray("GET") << u"http://api.registry.test/"_s << 302
            << u"ftp://api.registry.test/f"_s << QByteArray() << QList<QByteArray>() << false
            << refused + u"ftp://api.registry.test/f"_s;
    }

    void redirectedRequest()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, from);
        QFETCH(int, status);
        QFETCH(QString, to);
        QFETCH(QByteArray, expectedMethod);
        QFETCH(QList<QByteArray>, expectedHeaders);
        QFETCH(bool, keepsBody);
        QFETCH(QString, error);

        HttpRequest first;
        first.method = method;
        first.url = QUrl(from);
        first.headers = {{"Referer", "https://web.registry.test/"},
                         {"Cookie", "s=1"},
                         {"Content-Type", "application/x-www-form-urlencoded"},
                         {"Accept", "*/*"}};
        // GET rows carry no Content-Type: index 2 is that header.
        if (method == "POST")
            first.body = "a=1";
        else
            first.headers.removeAt(2);
        try {
            // A refusal arrives as a thrown `TransferError`, not as a returned value.
            const HttpRequest next = ::redirectedRequest(first, first, status, QUrl(to));
            // If a row expects an error but nothing was thrown, this comparison fails.
            QCOMPARE(error, QString());
            QCOMPARE(next.method, expectedMethod);
            QCOMPARE(next.url, QUrl(to));
            QList<QByteArray> names;
            for (const auto &[name, value] : next.headers) names.append(name);
            QCOMPARE(names, expectedHeaders);
            QCOMPARE(next.body.has_value(), keepsBody);
        } catch (const TransferError &e) {
            // If a row expects success but an error was thrown, its message is compared against an
            // empty string and fails.
            QCOMPARE(e.message(), error);
        }
    }

    void endlessRedirectsStop()
    {
        RecordingHttpServer server;
        // Every request, including each redirected one, is sent back to /again.
        server.setHandler([&server](const RecordedHttpRequest &) {
            return HttpTestResponse{302, {{"Location", server.url(u"/again"_s).toUtf8()}}, {}};
        });
        TransferLimits limits = testLimits();
        limits.maxRedirects = 3;
        const TaskOutcome<HttpResponse> outcome = get(QUrl(server.url()), {}, limits);
        QCOMPARE(outcome.error, u"Sunucu 3 kereden fazla yönlendirdi; istek durduruldu."_s);
        // The server sees 4 requests, the first plus 3 followed redirects. The fourth redirect is
        // refused.
        QCOMPARE(server.requests().size(), 4);
    }
};

// A core application object is created, since the sockets need its event loop but no GUI is
// needed.
QTEST_GUILESS_MAIN(TestHttpTransfer)
#include "tst_httptransfer.moc"
