// The download routine against a loopback server: what goes out, which answers count, how
// the file is named, which files are repaired, and that a failure writes nothing.
#include "scriptedsavedialog.h"

#include <awaittask.h>
#include <fileoutput.h>
#include <recordinghttpserver.h>
#include <tkgmstandin.h>
#include <transfererror.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Cookies = std::optional<QList<std::pair<QString, QString>>>;
using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// Registering these types is required before they can serve as QTest data columns.
Q_DECLARE_METATYPE(Cookies)
Q_DECLARE_METATYPE(HeaderList)

namespace {

// A minimal DXF text holding one LINE in degree-like coordinates, with a nan Z value, so a repair
// changes it. It is served wherever a repaired download is expected.
const QByteArray geographicLine =
    "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n32.85\n20\n39.91\n30\nnan\n"
    "11\n32.8501\n21\n39.9102\n31\n0.0\n0\nENDSEC\n0\nEOF\n";

// Runs the repairer directly, so the expected bytes do not depend on the download path under test.
QByteArray repaired(const QByteArray &bytes)
{
    const DxfRepairResult result =
        DxfRepairer::repair(std::string_view(bytes.constData(), bytes.size()));
    return QByteArray(result.bytes.data(), qsizetype(result.bytes.size()));
}

// No System filter here, so only regular, hidden and folder entries count.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// "<missing>" stands in for an absent file, so it cannot equal any expected contents.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

class TestFetchAndSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void statusCodes_data();
    void statusCodes();
    void requestLine_data();
    void requestLine();
    void connectionFailureWritesNothing();
    void dataAddress_data();
    void dataAddress();
    void fileName_data();
    void fileName();
    void serverNameCannotReachAnotherFile();
    void savedUnderTheNameWritten_data();
    void savedUnderTheNameWritten();
    void unfinishedDownloadWritesNothing_data();
    void unfinishedDownloadWritesNothing();
    void bodyThatIsNoDxfIsNotSaved_data();
    void bodyThatIsNoDxfIsNotSaved();
    void binaryDxfIsSavedAsItCame();
    void redirectElsewhereKeepsCookiesHome();

private:
    // Runs fetchAndSave through awaitTask on the per-test FileOutput and returns its outcome:
    // either an error text or the saved download.
    [[nodiscard]] TaskOutcome<SavedDownload> fetch(FetchRequest request);
    // A download of the stand-in's parcel 812/9001/<kind>, whose answer misbehaves as kind.
    [[nodiscard]] TaskOutcome<SavedDownload> fetchHostile(int kind, const QString &format,
                                                          Cookies cookies = {});
    // Small limits make the misbehaving answers trip quickly: a 700 ms stall timeout, a 64 KiB
    // body and 16 KiB of headers.
    [[nodiscard]] static TransferLimits testLimits();

    // Starts listening once and stays up across tests, because init listens only while the port is
    // 0. Its recorded requests are cleared per test.
    TkgmStandin m_standin;

    // These objects are recreated in init, so each test gets a fresh folder, server, dialog and
    // output.
    std::unique_ptr<QTemporaryDir> m_downloads;
    std::unique_ptr<RecordingHttpServer> m_server;
    std::unique_ptr<ScriptedSaveDialog> m_dialog;
    std::unique_ptr<FileOutput> m_output;
};

void TestFetchAndSave::init()
{
    if (!m_standin.port())
        QVERIFY(m_standin.listen());
    m_standin.clearRequests();
    m_downloads = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<RecordingHttpServer>();
    QVERIFY(m_server->isListening());
    // With no answer scripted, the dialog acts as cancelled, and the file is saved in the
    // downloads folder under a free name.
    m_dialog = std::make_unique<ScriptedSaveDialog>();  // cancels: saves into Downloads
    const QString downloads = m_downloads->path();
    // The first folder lambda returns the temporary downloads folder. The second returns nothing.
    m_output = std::make_unique<FileOutput>(
        m_dialog.get(), StandardFolders{[downloads] { return std::optional(downloads); },
                                        [] {
                                            return std::optional<QString>();
                                        }});
}

void TestFetchAndSave::cleanup()
{
    // The output goes first, before the server and the folder it writes into. The dialog is kept
    // until init replaces it.
    m_output.reset();
    m_server.reset();
    m_downloads.reset();
}

TaskOutcome<SavedDownload> TestFetchAndSave::fetch(FetchRequest request)
{
    return awaitTask(m_output->fetchAndSave(std::move(request)));
}

TransferLimits TestFetchAndSave::testLimits()
{
    TransferLimits limits;
    limits.stallTimeout = std::chrono::milliseconds(700);
    limits.maxBodyBytes = 64 * 1024;
    limits.maxHeaderBytes = 16 * 1024;
    return limits;
}

// Builds its own FileOutput with testLimits, keeping the same folders and dialog. The kind number
// in the URL, for example 3 in .../812/9001/3/dxf, selects the misbehaviour that m_standin serves.
TaskOutcome<SavedDownload> TestFetchAndSave::fetchHostile(int kind, const QString &format,
                                                          Cookies cookies)
{
    const QString downloads = m_downloads->path();
    FileOutput output(m_dialog.get(),
                      StandardFolders{[downloads] { return std::optional(downloads); },
                                      [] {
                                          return std::optional<QString>();
                                      }},
                      testLimits());
    const QString name = QStringLiteral("tkgm-parsel-812-9001-%1.%2").arg(kind).arg(format);
    return awaitTask(output.fetchAndSave(
        {.referer = m_standin.webOrigin() + u'/',
         .fileName = name,
         .url = m_standin.apiBase() +
                QStringLiteral("parsel/download/812/9001/%1/%2").arg(kind).arg(format),
         .cookies = std::move(cookies)}));
}

// Decides which HTTP statuses count as a finished download. Every 2xx is accepted, including 204
// with an empty body. An empty error column means the generic status error is expected.
void TestFetchAndSave::statusCodes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("error");  // empty: the status error

    QTest::addRow("200") << 200 << true << QString();
    QTest::addRow("299") << 299 << true << QString();
    QTest::addRow("204 without body") << 204 << true << QString();
    // A 1xx is an interim answer, never the final one: this server closes before its answer.
    QTest::addRow("199") << 199 << false
                         << QStringLiteral("Sunucunun yanıtı yarıda kesildi: 0 bayt geldi.");
    QTest::addRow("300") << 300 << false << QString();
    QTest::addRow("304") << 304 << false << QString();
    QTest::addRow("404") << 404 << false << QString();
    QTest::addRow("500") << 500 << false << QString();
}

void TestFetchAndSave::statusCodes()
{
    QFETCH(int, status);
    QFETCH(bool, accepted);
    QFETCH(QString, error);

    // 204 and 304 carry no body, so an empty one is served for them.
    const QByteArray body = status == 204 || status == 304 ? QByteArray() : "%PDF-1.4";
    // Capturing by reference is fine because fetch finishes before this function returns.
    m_server->setHandler([&](const RecordedHttpRequest &) {
        return HttpTestResponse{status, {}, body};
    });
    const QString url =
        m_server->url(QStringLiteral("/megsiswebapi.v3.1/api/parsel/download/1/2/3/pdf"));

    const TaskOutcome<SavedDownload> outcome =
        fetch({.referer = "http://web/", .fileName = "parsel.pdf", .url = url});

    if (accepted) {
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.value->bytes, body);
        QCOMPARE(readFile(outcome.value->savedPath), body);
    } else {
        // For example, 404 expects the status error text followed by "404 — " and the URL.
        QCOMPARE(outcome.error, !error.isEmpty()
                                    ? error
                                    : QStringLiteral("HttpException: Sunucu hata kodu döndürdü: ") +
                                          QString::number(status) + QStringLiteral(" — ") + url);
        // A refused status must neither open the save dialog nor leave any file.
        QVERIFY(m_dialog->calls.isEmpty());
        QCOMPARE(entries(m_downloads->path()), QStringList());
    }
}

// Each row gives the method, body and cookies passed in, and the request line, headers and body
// the server must receive.
void TestFetchAndSave::requestLine_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<std::optional<QString>>("body");
    QTest::addColumn<Cookies>("cookies");
    QTest::addColumn<QByteArray>("expectedMethod");
    QTest::addColumn<HeaderList>("expectedHeaders");  // ours, in order; none other of these names
    QTest::addColumn<QByteArray>("expectedBody");

    const QByteArray userAgent =
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/130.0.0.0 Safari/537.36";
    const HeaderList fixed{
        {"User-Agent", userAgent}, {"Accept", "*/*"}, {"Referer", "http://127.0.0.1:8181/"}};
    const HeaderList form{{"Content-Type", "application/x-www-form-urlencoded"}};

    QTest::addRow("plain GET") << "GET" << std::optional<QString>() << Cookies()
                               << QByteArray("GET") << fixed << QByteArray();
    // An empty cookie list sends no Cookie header at all. Two cookies are joined as name=value
    // with "; " in the given order, and a value containing "=" is kept whole.
    QTest::addRow("empty cookie map")
        << "GET" << std::optional<QString>() << Cookies(QList<std::pair<QString, QString>>{})
        << QByteArray("GET") << fixed << QByteArray();
    QTest::addRow("two cookies in order")
        << "GET" << std::optional<QString>()
        << Cookies(QList<std::pair<QString, QString>>{{"z", "1"}, {"JSESSIONID", "a=b"}})
        << QByteArray("GET") << fixed + HeaderList{{"Cookie", "z=1; JSESSIONID=a=b"}}
        << QByteArray();
    // POST with a body adds the form Content-Type after the fixed headers. POST without a body
    // sends none. Method names are matched case-insensitively.
    QTest::addRow("POST with body and cookie")
        << "POST" << std::optional<QString>("ada=7&parsel=202")
        << Cookies(QList<std::pair<QString, QString>>{{"s", "x"}}) << QByteArray("POST")
        << fixed + HeaderList{{"Cookie", "s=x"}} + form << QByteArray("ada=7&parsel=202");
    QTest::addRow("lower-case post")
        << "post" << std::optional<QString>("a=ğ") << Cookies() << QByteArray("POST")
        << fixed + form << QString("a=ğ").toUtf8();
    QTest::addRow("POST without body") << "POST" << std::optional<QString>() << Cookies()
                                       << QByteArray("POST") << fixed << QByteArray();
    // Methods other than POST fall back to GET, and any body given with them is dropped.
    QTest::addRow("put is a GET") << "put" << std::optional<QString>("ignored") << Cookies()
                                  << QByteArray("GET") << fixed << QByteArray();
    QTest::addRow("BLOB without body is a GET") << "BLOB" << std::optional<QString>() << Cookies()
                                                << QByteArray("GET") << fixed << QByteArray();
}

void TestFetchAndSave::requestLine()
{
    QFETCH(QString, method);
    QFETCH(std::optional<QString>, body);
    QFETCH(Cookies, cookies);
    QFETCH(QByteArray, expectedMethod);
    QFETCH(HeaderList, expectedHeaders);
    QFETCH(QByteArray, expectedBody);

    m_server->setHandler([](const RecordedHttpRequest &) {
        return HttpTestResponse{200, {}, "kml"};
    });
    const TaskOutcome<SavedDownload> outcome = fetch({.referer = "http://127.0.0.1:8181/",
                                                      .url = m_server->url("/dl/parsel.kml?x=1"),
                                                      .method = method,
                                                      .body = body,
                                                      .cookies = cookies});
    QCOMPARE(outcome.error, QString());

    QCOMPARE(m_server->requests().size(), 1);
    const RecordedHttpRequest &request = m_server->requests().constFirst();
    QCOMPARE(request.method, expectedMethod);
    QCOMPARE(request.target, QByteArray("/dl/parsel.kml?x=1"));
    // Only the five listed names are kept, compared case-insensitively, with their order and
    // spelling preserved. Host and other headers are ignored, but a duplicate or reordered header
    // of ours would fail the comparison.
    HeaderList ours;
    for (const auto &[name, value] : request.headers) {
        static const QList<QByteArray> names{"user-agent", "accept", "referer", "cookie",
                                             "content-type"};
        if (names.contains(name.toLower()))
            ours.append({name, value});
    }
    QCOMPARE(ours, expectedHeaders);
    QCOMPARE(request.body, expectedBody);
}

void TestFetchAndSave::connectionFailureWritesNothing()
{
    // The URL is taken before the server is destroyed, so it points at a port where nothing
    // listens.
    const QString url = m_server->url("/parsel.dxf");
    m_server.reset();  // nobody listens there any more

    const TaskOutcome<SavedDownload> outcome = fetch({.referer = "r", .url = url});

    QVERIFY(!outcome.value);
    QVERIFY(outcome.error.contains(QStringLiteral("refused")));
    QVERIFY(m_dialog->calls.isEmpty());
    QCOMPARE(entries(m_downloads->path()), QStringList());
}

// A data: URL passed with the BLOB method is decoded locally, and no request goes out.
// expectedBytes are the decoded bytes before any repair.
void TestFetchAndSave::dataAddress_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("body");
    QTest::addColumn<std::optional<QString>>("fileName");
    QTest::addColumn<QByteArray>("expectedBytes");  // before any repair
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QString>("expectedError");

    // Here "JVBERi0xLjQ=" decodes to "%PDF-1.4". In the next row, "%20" and "%C3%A7" decode while
    // "+" stays literal, giving "a bç+c".
    QTest::addRow("base64") << "BLOB"
                            << "data:application/pdf;base64,JVBERi0xLjQ="
                            << std::optional<QString>("parsel.pdf") << QByteArray("%PDF-1.4")
                            << "parsel.pdf"
                            << "";
    QTest::addRow("percent-encoded, lower-case method")
        << "blob"
        << "data:text/plain,a%20b%C3%A7+c" << std::optional<QString>("not.txt")
        << QString("a bç+c").toUtf8() << "not.txt"
        << "";
    QTest::addRow("raw text is UTF-8")
        << "BLOB"
        << "data:text/plain;charset=utf-8,ğ,ş" << std::optional<QString>("t.txt")
        << QString("ğ,ş").toUtf8() << "t.txt"
        << "";
    QTest::addRow("no name: default name, repaired")
        << "BLOB"
        << "data:application/dxf;base64," + QString::fromLatin1(geographicLine.toBase64())
        << std::optional<QString>() << geographicLine << "zemvista.dxf"
        << "";
    // Folder parts are stripped on both slash kinds, leaving only the last name.
    QTest::addRow("name with folder parts")
        << "BLOB"
        << "data:,x" << std::optional<QString>("..\\up/x.geojson") << QByteArray("x") << "x.geojson"
        << "";
    // Only a lower-case ";base64" switches decoding on. Otherwise the text after the comma is
    // taken as plain data.
    QTest::addRow("BASE64 in capitals is not base64")
        << "BLOB"
        << "data:text/plain;BASE64,QQ==" << std::optional<QString>("a.txt") << QByteArray("QQ==")
        << "a.txt"
        << "";
    // Each malformed URL must produce its FormatException and write nothing.
    QTest::addRow("missing comma")
        << "BLOB"
        << "data:text/plain;base64" << std::optional<QString>("a.txt") << QByteArray() << ""
        << "FormatException: Geçersiz blob veri URL biçimi";
    QTest::addRow("broken base64")
        << "BLOB"
        << "data:;base64,*not base64*" << std::optional<QString>("a.txt") << QByteArray() << ""
        << "FormatException: Geçersiz base64 verisi";
    QTest::addRow("broken percent escape")
        << "BLOB"
        << "data:,100%" << std::optional<QString>("a.txt") << QByteArray() << ""
        << "FormatException: Geçersiz yüzde kodlaması: 100%";
    QTest::addRow("escapes that are not UTF-8")
        << "BLOB"
        << "data:,%FF" << std::optional<QString>("a.txt") << QByteArray() << ""
        << "FormatException: Geçersiz UTF-8 verisi: %FF";
}

void TestFetchAndSave::dataAddress()
{
    QFETCH(QString, method);
    QFETCH(QString, body);
    QFETCH(std::optional<QString>, fileName);
    QFETCH(QByteArray, expectedBytes);
    QFETCH(QString, expectedName);
    QFETCH(QString, expectedError);

    const TaskOutcome<SavedDownload> outcome = fetch({.referer = "r",
                                                      .fileName = fileName,
                                                      .url = m_server->url("/page"),
                                                      .method = method,
                                                      .body = body});

    // No request may reach the server for a data: URL.
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(outcome.error, expectedError);
    if (!expectedError.isEmpty()) {
        QCOMPARE(entries(m_downloads->path()), QStringList());
        return;
    }
    // Only names ending in .dxf get repaired bytes and a repair record; everything else is saved
    // exactly as decoded.
    const bool dxf = expectedName.endsWith(u".dxf");
    QCOMPARE(outcome.value->fileName, expectedName);
    QCOMPARE(outcome.value->bytes, dxf ? repaired(expectedBytes) : expectedBytes);
    QCOMPARE(outcome.value->repair.has_value(), dxf);
    QCOMPARE(outcome.value->savedPath, QDir(m_downloads->path()).filePath(expectedName));
    QCOMPARE(readFile(outcome.value->savedPath), outcome.value->bytes);
}

// Name precedence: a non-empty explicit name, then Content-Disposition, then the last path
// segment, then the default name. A .dxf result, in any letter case, is repaired, and the default
// is repaired whatever arrived.
void TestFetchAndSave::fileName_data()
{
    QTest::addColumn<std::optional<QString>>("explicitName");
    QTest::addColumn<QByteArray>("disposition");  // empty: no header
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expectedName");  // or the error text
    QTest::addColumn<bool>("repaired");

    const std::optional<QString> none;
    // filename* drops its charset prefix and is percent-decoded. The parameter name itself is
    // matched case-insensitively, and quoted values are trimmed of blanks.
    QTest::addRow("extended parameter, UTF-8 prefix, percent-decoded")
        << none << QByteArray("attachment; filename*=UTF-8''parsel%20123.dxf") << "/dl/x"
        << "parsel 123.dxf" << true;
    QTest::addRow("upper-case quoted parameter, .DXF")
        << none << QByteArray("attachment; FILENAME=\"PARSEL.DXF\"") << "/dl/x"
        << "PARSEL.DXF" << true;
    QTest::addRow("plain parameter")
        << none << QByteArray("attachment; filename=parsel.pdf") << "/dl/x.kml"
        << "parsel.pdf" << false;
    QTest::addRow("quoted with blanks trimmed")
        << none << QByteArray("attachment; filename=\"  ada 7.kml \"; size=3") << "/dl/x"
        << "ada 7.kml" << false;
    QTest::addRow("extended non-ASCII name")
        << none << QByteArray("attachment; filename*=utf-8''%C3%A7ift%C3%A7i.geojson") << "/dl/x"
        << "çiftçi.geojson" << false;
    QTest::addRow("explicit name wins")
        << std::optional<QString>("tkgm-parsel-1-2-3.dxf")
        << QByteArray("attachment; filename=other.pdf") << "/dl/x.kml"
        << "tkgm-parsel-1-2-3.dxf" << true;
    // An empty explicit name counts as none, but it also skips the header, so the path segment
    // decides.
    QTest::addRow("empty explicit name skips the header")
        << std::optional<QString>("") << QByteArray("attachment; filename=other.pdf")
        << "/dl/parsel.kml"
        << "parsel.kml" << false;
    QTest::addRow("disposition without a name")
        << none << QByteArray("attachment") << "/dl/parsel.kml"
        << "parsel.kml" << false;
    // The query is left out and the segment is percent-decoded before use.
    QTest::addRow("last path segment, query left out")
        << none << QByteArray() << "/dl/parsel.kml?ada=7"
        << "parsel.kml" << false;
    QTest::addRow("percent-decoded path segment")
        << none << QByteArray() << "/dl/%C3%A7ap%20raz.shape"
        << "çap raz.shape" << false;
    QTest::addRow("no name anywhere: default, repaired whatever arrived")
        << none << QByteArray() << "/"
        << "zemvista.dxf" << true;
    QTest::addRow("path ending in a slash") << none << QByteArray() << "/dl/"
                                            << "zemvista.dxf" << true;
    // Folder parts are stripped whatever the slash. A name reduced to ".", "..", or nothing falls
    // back to the default name.
    QTest::addRow("folder parts, forward slashes")
        << none << QByteArray("attachment; filename=\"../../etc/parsel.pdf\"") << "/dl/x"
        << "parsel.pdf" << false;
    QTest::addRow("folder parts, backslashes")
        << none << QByteArray("attachment; filename=\"..\\..\\Windows\\parsel.dxf\"") << "/dl/x"
        << "parsel.dxf" << true;
    QTest::addRow("dot-dot name") << none << QByteArray("attachment; filename=\"..\"") << "/dl/x"
                                  << "zemvista.dxf" << true;
    QTest::addRow("dot name after folder parts")
        << none << QByteArray("attachment; filename=\"a/.\"") << "/dl/x"
        << "zemvista.dxf" << true;
    QTest::addRow("encoded dot-dot path segment") << none << QByteArray() << "/dl/%2E%2E"
                                                  << "zemvista.dxf" << true;
    QTest::addRow("name ending in a folder part")
        << none << QByteArray("attachment; filename=\"parsel/\"") << "/dl/x"
        << "zemvista.dxf" << true;
    // A broken escape in the header is an error rather than a fallback, so nothing is saved.
    QTest::addRow("broken escape in the header")
        << none << QByteArray("attachment; filename*=UTF-8''100%.pdf") << "/dl/x"
        << "FormatException: Geçersiz yüzde kodlaması: 100%.pdf" << false;
}

void TestFetchAndSave::fileName()
{
    QFETCH(std::optional<QString>, explicitName);
    QFETCH(QByteArray, disposition);
    QFETCH(QString, path);
    QFETCH(QString, expectedName);
    QFETCH(bool, repaired);

    // A non-DXF body for rows that must not be repaired makes any unwanted repair visible in the
    // saved bytes.
    const QByteArray body = repaired ? geographicLine : QByteArray("not a drawing");
    m_server->setHandler([&](const RecordedHttpRequest &) {
        HttpTestResponse response{200, {}, body};
        if (!disposition.isEmpty())
            response.headers.append({"Content-Disposition", disposition});
        return response;
    });

    const TaskOutcome<SavedDownload> outcome =
        fetch({.referer = "r", .fileName = explicitName, .url = m_server->url(path)});

    if (expectedName.startsWith(u"FormatException")) {
        QCOMPARE(outcome.error, expectedName);
        QCOMPARE(entries(m_downloads->path()), QStringList());
        return;
    }
    QCOMPARE(outcome.error, QString());
    QCOMPARE(outcome.value->fileName, expectedName);
    // The dialog is always asked with the resolved name as its suggestion, even though it cancels
    // here.
    QCOMPARE(m_dialog->calls.constFirst().suggestedName, expectedName);
    QCOMPARE(outcome.value->savedPath, QDir(m_downloads->path()).filePath(expectedName));
    QCOMPARE(outcome.value->repair.has_value(), repaired);
    QCOMPARE(outcome.value->bytes, repaired ? ::repaired(body) : body);
    QCOMPARE(readFile(outcome.value->savedPath), outcome.value->bytes);
    // Exactly one file may exist afterwards: the one just saved.
    QCOMPARE(entries(m_downloads->path()), QStringList{expectedName});
}

// A percent-decoded NUL in the server's name becomes "_", giving "parsel.dxf_.pdf". It ends in
// .pdf, so no repair runs, and the existing parsel.dxf beside it must stay untouched.
void TestFetchAndSave::serverNameCannotReachAnotherFile()
{
    // A decoded NUL once ended the name early for the file system but not for the repair
    // decision or the free-name rule: the existing file was written over in place.
    const QString victim = QDir(m_downloads->path()).filePath(QStringLiteral("parsel.dxf"));
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the user's own drawing");
    }
    m_server->setHandler([](const RecordedHttpRequest &) {
        return HttpTestResponse{
            200,
            {{"Content-Disposition", "attachment; filename*=UTF-8''parsel.dxf%00.pdf"}},
            "%PDF-1.4"};
    });

    const TaskOutcome<SavedDownload> outcome =
        fetch({.referer = "r", .url = m_server->url("/dl/x")});

    QCOMPARE(outcome.error, QString());
    QCOMPARE(outcome.value->fileName, QStringLiteral("parsel.dxf_.pdf"));
    QVERIFY(!outcome.value->repair);
    QCOMPARE(readFile(outcome.value->savedPath), QByteArray("%PDF-1.4"));
    QCOMPARE(readFile(victim), QByteArray("the user's own drawing"));
    QCOMPARE(entries(m_downloads->path()), (QStringList{"parsel.dxf", "parsel.dxf_.pdf"}));
}

// The record names the file as written, so a clerk looking for it by name finds this one
// and not an older file with the offered name; the offered name still decides the repair.
void TestFetchAndSave::savedUnderTheNameWritten_data()
{
    // offered is the name given to fetch, existing is a file already in Downloads, and written is
    // the name the file must end up under.
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("existing");
    // A name in the other folder the user chose in the dialog; empty: the dialog cancelled.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("repaired");

    QTest::addRow("another name typed in the dialog") << "parsel.dxf"
                                                      << ""
                                                      << "ada 12 çizim.dxf"
                                                      << "ada 12 çizim.dxf" << true;
    QTest::addRow("a name without extension still repaired") << "parsel.dxf"
                                                             << ""
                                                             << "çizim"
                                                             << "çizim" << true;
    // Repair follows the offered name. A PDF typed as .dxf in the dialog stays unrepaired, while a
    // chosen name with no extension is still repaired.
    QTest::addRow("a PDF named .dxf in the dialog is not repaired") << "parsel.pdf"
                                                                    << ""
                                                                    << "parsel.dxf"
                                                                    << "parsel.dxf" << false;
    // Cancelling when parsel.dxf already exists saves under the free name "parsel (1).dxf" and
    // leaves the older file as it was.
    QTest::addRow("cancelled with an older file of that name: the free name")
        << "parsel.dxf"
        << "parsel.dxf"
        << ""
        << "parsel (1).dxf" << true;
}

void TestFetchAndSave::savedUnderTheNameWritten()
{
    QFETCH(QString, offered);
    QFETCH(QString, existing);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(bool, repaired);

    const QDir downloads(m_downloads->path());
    if (!existing.isEmpty()) {
        QFile older(downloads.filePath(existing));
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("an older file");
    }
    QTemporaryDir elsewhere;
    // An empty chosen name leaves answer unset, which the dialog returns as a cancel.
    if (!chosen.isEmpty())
        m_dialog->answer = QDir(elsewhere.path()).filePath(chosen);
    m_server->setHandler([](const RecordedHttpRequest &) {
        return HttpTestResponse{200, {}, geographicLine};
    });

    const TaskOutcome<SavedDownload> outcome =
        fetch({.referer = "r", .fileName = offered, .url = m_server->url("/dl/x")});

    QCOMPARE(outcome.error, QString());
    // Saved files land in the other folder only when the dialog answered.
    const QString folder = chosen.isEmpty() ? downloads.path() : elsewhere.path();
    QCOMPARE(outcome.value->savedPath, QDir(folder).filePath(written));
    QCOMPARE(outcome.value->fileName, written);
    QCOMPARE(outcome.value->offeredName, offered);
    QCOMPARE(m_dialog->calls.constFirst().suggestedName, offered);
    QCOMPARE(outcome.value->repair.has_value(), repaired);
    QCOMPARE(readFile(outcome.value->savedPath), outcome.value->bytes);
    if (!existing.isEmpty())
        QCOMPARE(readFile(downloads.filePath(existing)), QByteArray("an older file"));
}

// The expected texts are built by the same TransferError factories, with the same limits
// fetchHostile uses, so the wording cannot drift from the code that produces it.
void TestFetchAndSave::unfinishedDownloadWritesNothing_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("error");

    const TransferLimits limits = testLimits();
    // The size of the real fixture body sets the expected numbers. The truncated answer announces
    // size + 1000; the chunked one announces no total, and the conflicting one pairs 100 with
    // size.
    const qsizetype size =
        m_standin.fixtureResponse(u"/megsiswebapi.v3.1/api/parsel/download/812/7/202/dxf"_qs)
            .body.size();
    QTest::addRow("silent") << 1 << TransferError::timedOut(limits.stallTimeout).message();
    QTest::addRow("trickle") << 2 << TransferError::timedOut(limits.stallTimeout).message();
    QTest::addRow("truncated") << 3 << TransferError::truncated(size, size + 1000).message();
    QTest::addRow("truncated-chunked")
        << 4 << TransferError::truncated(size, std::nullopt).message();
    QTest::addRow("huge") << 5 << TransferError::tooLarge(limits.maxBodyBytes).message();
    QTest::addRow("huge-unannounced")
        << 6 << TransferError::tooLarge(limits.maxBodyBytes).message();
    QTest::addRow("header-bomb") << 7
                                 << TransferError::headersTooLarge(limits.maxHeaderBytes).message();
    QTest::addRow("conflicting-lengths")
        << 12 << TransferError::conflictingLengths(100, size).message();
}

// Any transfer that ends unfinished or over a limit must fail with its message, without opening
// the dialog or leaving a partial file.
void TestFetchAndSave::unfinishedDownloadWritesNothing()
{
    QFETCH(int, kind);
    QFETCH(QString, error);

    const TaskOutcome<SavedDownload> outcome = fetchHostile(kind, u"dxf"_qs);

    QCOMPARE(outcome.error, error);
    QVERIFY(m_dialog->calls.isEmpty());
    QCOMPARE(entries(m_downloads->path()), QStringList());
}

void TestFetchAndSave::bodyThatIsNoDxfIsNotSaved_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("body");  // for kind 0, served in place of the fixture DXF
    QTest::addColumn<QString>("error");

    // Kinds 9 and 10 come from m_standin. Kind 0 serves the given body locally, labelled
    // application/dxf, so the decision rests on the body and not the Content-Type. Blank lines
    // alone count as empty.
    QTest::addRow("HTML error page")
        << 9 << QByteArray()
        << u"FormatException: İndirilen dosya DXF değil, bir web sayfası; kaydedilmedi."_qs;
    QTest::addRow("empty body") << 10 << QByteArray()
                                << u"FormatException: İndirilen dosya boş; kaydedilmedi."_qs;
    QTest::addRow("JSON refusal")
        << 0 << QByteArray("{\"Message\":\"Hata\"}")
        << u"FormatException: İndirilen dosya DXF değil; kaydedilmedi."_qs;
    QTest::addRow("blank lines only") << 0 << QByteArray("\r\n \r\n")
                                      << u"FormatException: İndirilen dosya boş; kaydedilmedi."_qs;
}

void TestFetchAndSave::bodyThatIsNoDxfIsNotSaved()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);

    TaskOutcome<SavedDownload> outcome;
    if (kind) {
        outcome = fetchHostile(kind, u"dxf"_qs);
    } else {
        m_server->setHandler([&](const RecordedHttpRequest &) {
            return HttpTestResponse{200, {{"Content-Type", "application/dxf"}}, body};
        });
        outcome = fetch({.referer = "r", .url = m_server->url("/dl/parsel.dxf")});
    }

    QCOMPARE(outcome.error, error);
    QVERIFY(m_dialog->calls.isEmpty());
    QCOMPARE(entries(m_downloads->path()), QStringList());
}

void TestFetchAndSave::binaryDxfIsSavedAsItCame()
{
    QFile fixture(u":/tkgm-standin/data/download/binary.dxf"_qs);
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    // The resource copy is the expected content. Requiring both CR and LF means any newline
    // translation on the way to disk would alter the bytes and fail.
    const QByteArray binary = fixture.readAll();
    QVERIFY(binary.contains('\r') && binary.contains('\n'));

    // A binary DXF is saved byte for byte. Instead of a repair record, it carries a note that it
    // was not repaired.
    const TaskOutcome<SavedDownload> outcome = fetchHostile(11, u"dxf"_qs);

    QCOMPARE(outcome.error, QString());
    QVERIFY(!outcome.value->repair);
    QVERIFY(outcome.value->notRepaired.contains(u"ikili (binary) DXF"_qs));
    QCOMPARE(outcome.value->bytes, binary);
    QCOMPARE(readFile(outcome.value->savedPath), binary);
}

void TestFetchAndSave::redirectElsewhereKeepsCookiesHome()
{
    // Kind 8 answers with a redirect, and two requests arrive. The first carries the given cookie.
    // The second goes to the localhost host name on the same port and must carry neither Cookie
    // nor Referer.
    const TaskOutcome<SavedDownload> outcome =
        fetchHostile(8, u"dxf"_qs, QList<std::pair<QString, QString>>{{"TS01", "secret"}});

    QCOMPARE(outcome.error, QString());
    QVERIFY(outcome.value->repair);
    const QList<RecordedRequest> requests = m_standin.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).header("Cookie"), QByteArray("TS01=secret"));
    QCOMPARE(requests.at(1).header("Host"), "localhost:" + QByteArray::number(m_standin.port()));
    QCOMPARE(requests.at(1).path(),
             QByteArray("/megsiswebapi.v3.1/api/parsel/download/812/7/202/dxf"));
    QCOMPARE(requests.at(1).header("Cookie"), std::nullopt);
    QCOMPARE(requests.at(1).header("Referer"), std::nullopt);
}

QTEST_GUILESS_MAIN(TestFetchAndSave)
#include "tst_fetchandsave.moc"
