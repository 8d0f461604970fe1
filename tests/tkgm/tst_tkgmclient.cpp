// TkgmClient against the loopback stand-in: what goes out (paths, headers) and what comes back.
#include <awaittask.h>
#include "tkgmapiexception.h"
#include "tkgmclient.h"
#include "tkgmstandin.h"
#include "tkgmtypeerror.h"
#include "transfererror.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <functional>

namespace {

// Expected request targets are this prefix plus the endpoint. It is the same path the transport
// test appends to its origin as API base.
const QByteArray api = "/megsiswebapi.v3.1/api/";
// Brace-wrapped ids for the MAKS levels. Each one appears in the expected paths below with its
// braces encoded as %7B and %7D.
const QString ankara = u"{07613C35-85DE-5ADC-B789-F4C94C3316FC}"_qs;
const QString cankaya = u"{9CD32DB2-B05E-543A-8CB9-10372F506D56}"_qs;
const QString kizilay = u"{0E611D00-4FAD-5C1E-9E0F-C6BE5A3D9795}"_qs;
const QString ataturkBulvari = u"{F4EB74C1-5478-5DBA-A3D9-4CBC6761DBF0}"_qs;

// Failures are compared as whole strings, so this text must match the client's message character
// for character.
const QString limitMessage =
    u"Günlük TKGM sorgu limitiniz dolmuş görünüyor. Sunucu farklı IP / bir "
    "süre sonra tekrar deneyin."_qs;

using ListCall = std::function<QCoro::Task<QList<UnitItem>>(TkgmClient &)>;

// Keeps the returned order, so the list comparisons check the client's sorting as well as the
// names.
QStringList names(const QList<UnitItem> &items)
{
    QStringList result;
    for (const UnitItem &item : items) result.append(item.name);
    return result;
}

// The failure of a task as its text form, or "no failure".
template <typename T>
QString failureOf(QCoro::Task<T> task)
{
    // Runs the task to completion. Any std::exception becomes its what() text, which here carries
    // a class prefix such as "TkgmApiException: ". A success gives a fixed text, so QCOMPARE
    // prints a readable mismatch. Exceptions not derived from std::exception are not caught.
    try {
        blockingWait(std::move(task));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return u"no failure"_qs;
}

}  // namespace

// Registers the callable type so it can be a QTest column and be read back with QFETCH.
Q_DECLARE_METATYPE(ListCall)

class TestTkgmClient : public QObject
{
    Q_OBJECT

private:
    // One loopback server for the whole run. init() clears what it recorded and any overridden
    // responses.
    TkgmStandin m_standin;
    std::unique_ptr<TkgmClient> m_client;

    RecordedRequest onlyRequest()
    {
        const QList<RecordedRequest> requests = m_standin.requests();
        // A count other than one only warns. With no request, value(0) yields a default
        // RecordedRequest, so the caller's next comparison fails instead.
        if (requests.size() != 1)
            qWarning() << "expected one request, got" << requests.size();
        return requests.value(0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Port 0 lets the system pick a free port.
        QVERIFY(m_standin.listen(0));
        m_client = std::make_unique<TkgmClient>(m_standin.webOrigin(), m_standin.apiBase());
    }

    void init()
    {
        // init() also runs before every data row, so each row sees only its own requests and the
        // fixture answers.
        m_standin.clearRequests();
        m_standin.clearResponses();
    }

    void lists_data()
    {
        QTest::addColumn<ListCall>("call");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QStringList>("expected");

        // Provinces come from the web origin's static file, not from the API prefix. The expected
        // order puts İstanbul and İzmir among the i names and Çorum and Şanlıurfa after Zonguldak.
        QTest::addRow("provinces from the web application's static file")
            << ListCall([](TkgmClient &c) { return c.listProvinces(); })
            << QByteArray("/app/modules/administrativeQuery/data/ilListe.json")
            << QStringList{u"Adana"_qs, u"Ankara"_qs,    u"İstanbul"_qs, u"İzmir"_qs,
                           u"Muğla"_qs, u"Zonguldak"_qs, u"Çorum"_qs,    u"Şanlıurfa"_qs};
        QTest::addRow("districts")
            << ListCall([](TkgmClient &c) { return c.listDistricts(u"6"_qs); })
            << api + "idariYapi/ilceListe/6"
            << QStringList{u"Altındağ"_qs, u"Keçiören"_qs, u"Yenimahalle"_qs, u"Çankaya"_qs};
        QTest::addRow("neighbourhoods")
            << ListCall([](TkgmClient &c) { return c.listNeighbourhoods(u"1231"_qs); })
            << api + "idariYapi/mahalleListe/1231"
            << QStringList{u"Ayrancı"_qs, u"Bahçelievler"_qs, u"İlkadım"_qs, u"Kızılay"_qs,
                           u"Çukurambar"_qs};
        QTest::addRow("MAKS provinces")
            << ListCall([](TkgmClient &c) { return c.listMaksProvinces(); })
            << api + "maksIdariYapi/illiste"
            << QStringList{u"ANKARA"_qs, u"İSTANBUL"_qs, u"İZMİR"_qs, u"ÇORUM"_qs};
        QTest::addRow("MAKS districts, GUID percent-encoded")
            << ListCall([](TkgmClient &c) { return c.listMaksDistricts(ankara); })
            << api + "maksIdariYapi/ilceliste/%7B07613C35-85DE-5ADC-B789-F4C94C3316FC%7D"
            << QStringList{u"KEÇİÖREN"_qs, u"ÇANKAYA"_qs};
        QTest::addRow("MAKS neighbourhoods")
            << ListCall([](TkgmClient &c) { return c.listMaksNeighbourhoods(cankaya); })
            << api + "maksIdariYapi/mahalleliste/%7B9CD32DB2-B05E-543A-8CB9-10372F506D56%7D"
            << QStringList{u"BAHÇELİEVLER"_qs, u"KIZILAY"_qs};
        QTest::addRow("streets") << ListCall([](TkgmClient &c) {
            return c.listStreets(kizilay);
        }) << api + "maksIdariYapi/yolListe/%7B0E611D00-4FAD-5C1E-9E0F-C6BE5A3D9795%7D"
                                 << QStringList{u"ATATÜRK BULVARI"_qs, u"İZMİR CADDESİ"_qs,
                                                u"MEŞRUTİYET CADDESİ"_qs,
                                                u"ZİYA GÖKALP CADDESİ"_qs};
        // Door numbers keep code-unit order, so "2" comes after "14".
        QTest::addRow("door numbers")
            << ListCall([](TkgmClient &c) { return c.listDoorNumbers(ataturkBulvari); })
            << api + "maksIdariYapi/numaratajListe/%7BF4EB74C1-5478-5DBA-A3D9-4CBC6761DBF0%7D"
            << QStringList{u"10"_qs, u"12A"_qs, u"14"_qs, u"2"_qs};
        // An id with no data still sends a request and must give an empty list, not a failure.
        QTest::addRow("a level without data is an empty list")
            << ListCall([](TkgmClient &c) { return c.listStreets(u"{yok}"_qs); })
            << api + "maksIdariYapi/yolListe/%7Byok%7D" << QStringList();
    }

    void lists()
    {
        QFETCH(ListCall, call);
        QFETCH(QByteArray, path);
        QFETCH(QStringList, expected);
        // The names come back in the client's own order, and the first recorded request must be a
        // GET to the expected target.
        QCOMPARE(names(blockingWait(call(*m_client))), expected);
        const RecordedRequest request = onlyRequest();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, path);
    }

    void exactHeaderSet()
    {
        blockingWait(m_client->listDistricts(u"6"_qs));
        const RecordedRequest request = onlyRequest();
        QCOMPARE(request.header("User-Agent"),
                 QByteArray("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, "
                            "like Gecko) Chrome/130.0.0.0 Safari/537.36"));
        // The Referer is the web origin with a trailing slash, not the API base.
        QCOMPARE(request.header("Referer"), m_standin.webOrigin().toUtf8() + '/');
        QCOMPARE(request.header("Accept"), QByteArray("application/json,*/*"));
        QCOMPARE(request.header("Accept-Language"), QByteArray("tr"));
        // Besides the four, only what HTTP/1.1 itself needs from the client library.
        const QSet<QByteArray> allowed = {"user-agent",      "referer", "accept",
                                          "accept-language", "host",    "connection",
                                          "accept-encoding"};
        // Names are lower-cased before lookup because HTTP header names are case-insensitive. Any
        // header outside the set fails the test, showing its name and value.
        for (const auto &[name, value] : request.headers)
            QVERIFY2(allowed.contains(name.toLower()), name + ": " + value);
    }

    void noCookieOrCacheSurvives()
    {
        // This response tries to set a cookie and allow an hour of public caching. The second
        // identical call must still reach the server and must carry no Cookie header.
        StandinResponse sticky;
        sticky.body = "[{\"id\":1,\"text\":\"Bir\"}]";
        sticky.extraHeaders = {{"Set-Cookie", "TS01=abc; Path=/"},
                               {"Cache-Control", "public, max-age=3600"}};
        m_standin.setResponse(api + "idariYapi/ilceListe/6", sticky);
        QCOMPARE(names(blockingWait(m_client->listDistricts(u"6"_qs))), QStringList{u"Bir"_qs});
        QCOMPARE(names(blockingWait(m_client->listDistricts(u"6"_qs))), QStringList{u"Bir"_qs});
        const QList<RecordedRequest> requests = m_standin.requests();
        QCOMPARE(requests.size(), 2);
        // header() answers nullopt when the header is absent.
        QCOMPARE(requests.at(1).header("Cookie"), std::nullopt);
    }

    void doorNumberCentroid()
    {
        const QList<UnitItem> doors = blockingWait(m_client->listDoorNumbers(ataturkBulvari));
        // Searches by name rather than by position, so the check does not depend on the sort
        // order.
        const auto door = std::find_if(doors.cbegin(), doors.cend(),
                                       [](const UnitItem &item) { return item.name == u"12A"; });
        QVERIFY(door != doors.cend());
        QCOMPARE(door->id, u"{5722B5EA-EBE9-5D00-9069-04AD78EEEB36}"_qs);
        QCOMPARE(pointsCentroid(*door), QPointF(32.8541, 39.9208));
    }

    void parcel()
    {
        const ParcelRecord record = blockingWait(m_client->queryParcel(812, u"7"_qs, u"202"_qs));
        QCOMPARE(onlyRequest().target, api + "parsel/812/7/202");
        QCOMPARE(record.mahalleId, 812);  // sent as the text "812"
        QCOMPARE(record.adaNo, u"7"_qs);  // sent as the number 7
        // The area keeps its JSON text form, so 812.5 arrives as a string.
        QCOMPARE(record.alan, u"812.5"_qs);
        QCOMPARE(record.ilceId, 1421);
        QCOMPARE(record.ilAd, u"İstanbul"_qs);
        // An absent field becomes nullopt, while white space and an empty string are kept as
        // received, so these cases stay apart.
        QCOMPARE(record.pafta, std::nullopt);
        QCOMPARE(record.mevkii, u"  "_qs);
        QCOMPARE(record.ozet, u""_qs);
        // The file name joins the query triple with hyphens under a fixed prefix and takes the
        // given extension.
        QCOMPARE(TkgmClient::parcelFileName(record, u"dxf"_qs), u"tkgm-parsel-812-7-202.dxf"_qs);
    }

    // The outline comes beside the record, which reads exactly as without it.
    void parcelFeature_data()
    {
        QTest::addColumn<qint64>("neighbourhood");
        QTest::addColumn<QString>("ada");
        QTest::addColumn<QString>("parsel");
        QTest::addColumn<int>("polygons");  // 0: no outline
        QTest::addColumn<int>("corners");
        QTest::addRow("polygon") << qint64(812) << u"7"_qs << u"202"_qs << 1 << 5;
        QTest::addRow("polygon with a hole") << qint64(131001) << u"215"_qs << u"4"_qs << 1 << 12;
        QTest::addRow("multipolygon") << qint64(161001) << u"1102"_qs << u"3"_qs << 2 << 8;
        QTest::addRow("geometry null") << qint64(813) << u"45"_qs << u"1"_qs << 0 << 0;
    }
    void parcelFeature()
    {
        QFETCH(qint64, neighbourhood);
        QFETCH(QString, ada);
        QFETCH(QString, parsel);
        QFETCH(int, polygons);
        QFETCH(int, corners);
        const ParcelFeature feature =
            blockingWait(m_client->queryParcelFeature(neighbourhood, ada, parsel));
        // The same triple is queried with and without the outline, and the two records must be
        // equal, so reading the geometry never changes the record.
        QCOMPARE(feature.record, blockingWait(m_client->queryParcel(neighbourhood, ada, parsel)));
        // Geometry is present exactly when the row expects polygons. A null geometry still gives a
        // record, just without an outline.
        QCOMPARE(feature.geometry.has_value(), polygons > 0);
        if (feature.geometry) {
            QCOMPARE(int(feature.geometry->polygons.size()), polygons);
            QCOMPARE(int(feature.geometry->cornerCount()), corners);
        }
    }

    void parcelWithBrokenGeometryKeepsItsRecord()
    {
        // Coordinates given as the number 7 make the outline unreadable. The query still succeeds,
        // keeping the record's adaNo and dropping only the geometry.
        m_standin.setResponse(api + "parsel/5/1/2",
                              StandinResponse{200,
                                              "{\"type\":\"Feature\",\"geometry\":{\"type\":"
                                              "\"Polygon\",\"coordinates\":7},\"properties\":"
                                              "{\"adaNo\":\"1\"}}",
                                              "application/json",
                                              {}});
        const ParcelFeature feature =
            blockingWait(m_client->queryParcelFeature(5, u"1"_qs, u"2"_qs));
        QCOMPARE(feature.record.adaNo, u"1"_qs);
        QCOMPARE(feature.geometry, std::nullopt);
    }

    void parcelFailures_data()
    {
        QTest::addColumn<QString>("ada");
        QTest::addColumn<qint64>("neighbourhood");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");  // empty: the stand-in's fixtures answer
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("expected");

        // The ada text "18 9/5" must travel as a single path segment: the space becomes %20 and /
        // becomes %2F, which would otherwise split the path.
        QTest::addRow("unknown parcel, ada encoded as one segment")
            << u"18 9/5"_qs << qint64(123992) << 0 << QByteArray()
            << api + "parsel/123992/18%209%2F5/12"
            << u"TkgmApiException: Parsel sorgusu başarısız (404): {\"Message\":\"Parsel "
               "Bulunamadı: 123992/18 9/5/12\"}"_qs;
        QTest::addRow("daily limit")
            << u"1"_qs << qint64(999999) << 0 << QByteArray() << api + "parsel/999999/1/12"
            << u"TkgmApiException: Parsel sorgusu başarısız (403): "_qs + limitMessage;
        QTest::addRow("HTML error page")
            << u"1"_qs << qint64(5) << 500 << QByteArray("<html><body>Runtime Error</body></html>")
            << api + "parsel/5/1/12"
            << u"TkgmApiException: Parsel sorgusu başarısız (500): Sunucu beklenmedik bir yanıt "
               "döndürdü (HTML)."_qs;
        // A 200 answer that is only the not-found string still fails, and it is reported without a
        // status.
        QTest::addRow("detay bulunamadı as a bare string")
            << u"1"_qs << qint64(5) << 200 << QString(u"\"Parsel detay bulunamadı\""_qs).toUtf8()
            << api + "parsel/5/1/12"
            << u"TkgmApiException: TKGM bu kombinasyon için kayıt bulamadı."_qs;
        // A JSON array or number at 200 is readable JSON but not a parcel, and it gets its own
        // message. A properties value of the wrong type instead raises a TypeError quoting the
        // JSON.
        QTest::addRow("an array is no parcel")
            << u"1"_qs << qint64(5) << 200 << QByteArray("[{\"properties\":{}}]")
            << api + "parsel/5/1/12"
            << u"TkgmApiException: Sunucu bu sorguda parsel bilgisi döndürmedi."_qs;
        QTest::addRow("a number is no parcel")
            << u"1"_qs << qint64(5) << 200 << QByteArray("34") << api + "parsel/5/1/12"
            << u"TkgmApiException: Sunucu bu sorguda parsel "
               "bilgisi döndürmedi."_qs;
        QTest::addRow("properties not an object")
            << u"1"_qs << qint64(5) << 200 << QByteArray("{\"properties\":[1]}")
            << api + "parsel/5/1/12"
            << u"TypeError: \"properties\" of the parcel is not an object: [1]"_qs;
    }

    void parcelFailures()
    {
        QFETCH(QString, ada);
        QFETCH(qint64, neighbourhood);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, path);
        QFETCH(QString, expected);
        // The overrides use text/html even for JSON bodies, so these outcomes depend on the body,
        // not on the content type.
        if (status != 0)
            m_standin.setResponse(path, StandinResponse{status, body, "text/html", {}});
        QCOMPARE(failureOf(m_client->queryParcel(neighbourhood, ada, u"12"_qs)), expected);
        // Even a failing query goes out to the expected, percent-encoded path.
        QCOMPARE(onlyRequest().target, path);
    }

    void parcelWithoutProperties_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addRow("empty object") << QByteArray("{}");
        QTest::addRow("properties null")
            << QByteArray("{\"type\":\"Feature\",\"properties\":null}");
        QTest::addRow("FeatureCollection")
            << QByteArray("{\"type\":\"FeatureCollection\",\"features\":[]}");
    }

    // A body with no properties object, null properties, or a FeatureCollection gives a default
    // record rather than a failure.
    void parcelWithoutProperties()
    {
        QFETCH(QByteArray, body);
        m_standin.setResponse(api + "parsel/5/1/2",
                              StandinResponse{200, body, "application/json", {}});
        QCOMPARE(blockingWait(m_client->queryParcel(5, u"1"_qs, u"2"_qs)), ParcelRecord{});
    }

    void listRefusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // List failures carry no parcel prefix. A non-200 status gives "status: " plus the reading
        // of the body, which is empty here.
        QTest::addRow("404 with empty body")
            << 404 << QByteArray() << u"TkgmApiException: 404: "_qs;
        // A 200 page that mentions the limit in capitals with a dotted İ is refused with the limit
        // message, not the HTML one.
        QTest::addRow("limit inside an HTML page")
            << 200 << QByteArray("<html><body>Sorgu LİMİTİ aşıldı</body></html>")
            << u"TkgmApiException: "_qs + limitMessage;
        // In a list, properties may be an object or null. A string is a TypeError that quotes the
        // value.
        QTest::addRow("malformed entry")
            << 200 << QByteArray("[{\"properties\":\"x\"}]")
            << u"TypeError: \"properties\" is neither an object nor null: x"_qs;
    }

    void listRefusals()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        m_standin.setResponse(api + "idariYapi/mahalleListe/7",
                              StandinResponse{status, body, "text/html; charset=utf-8", {}});
        QCOMPARE(failureOf(m_client->listNeighbourhoods(u"7"_qs)), expected);
    }

    void transportFailureIsTheClientsOwnError()
    {
        // Binding port 0 and closing at once leaves a local port with nothing listening, so the
        // connection is expected to be refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        const QString origin = u"http://127.0.0.1:"_qs + QString::number(port);
        TkgmClient client(origin, origin + u"/megsiswebapi.v3.1/api/"_qs);
        try {
            blockingWait(client.listMaksProvinces());
            QFAIL("no failure");
        } catch (const TkgmApiException &e) {
            QFAIL(e.what());
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), u"Connection refused"_qs);
        }
    }

    // Lists and parcel records are cut short, or never come, as the land registry's hostile
    // stand-in routes serve them: both are transport failures, not answers.
    void unfinishedAnswersFail_data()
    {
        QTest::addColumn<bool>("parcel");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");

        // This must equal the stall timeout that unfinishedAnswersFail sets, because the timed-out
        // messages embed the duration.
        const std::chrono::milliseconds stall(700);
        // These are the byte sizes of the fixture bodies. The expected texts come from
        // TransferError's own message(), so the rows fix the failure kind and the counts, not the
        // wording.
        const qsizetype list =
            m_standin.fixtureResponse(u"/app/modules/administrativeQuery/data/ilListe.json"_qs)
                .body.size();
        const qsizetype record =
            m_standin.fixtureResponse(QString::fromLatin1(api) + u"parsel/812/7/202"_qs)
                .body.size();
        QTest::addRow("list cut short")
            << false << u"truncated"_qs << TransferError::truncated(list, list + 1000).message();
        // The chunked row passes nullopt where the other truncation rows pass the size plus 1000.
        QTest::addRow("list in chunks cut short")
            << false << u"truncated-chunked"_qs
            << TransferError::truncated(list, std::nullopt).message();
        QTest::addRow("list never comes")
            << false << u"silent"_qs << TransferError::timedOut(stall).message();
        QTest::addRow("parcel cut short")
            << true << u"3"_qs << TransferError::truncated(record, record + 1000).message();
        QTest::addRow("parcel trickles")
            << true << u"2"_qs << TransferError::timedOut(stall).message();
    }

    void unfinishedAnswersFail()
    {
        QFETCH(bool, parcel);
        QFETCH(QString, kind);
        QFETCH(QString, error);

        // Each row needs its own client, because the origin and limits differ from m_client's.
        TransferLimits limits = TransferLimits::forRecords();
        limits.stallTimeout = std::chrono::milliseconds(700);
        // A parcel misbehaves by its number under block 9000; a list under a path prefix.
        const QString origin =
            parcel ? m_standin.webOrigin() : m_standin.webOrigin() + u"/hostile/"_qs + kind;
        TkgmClient client(origin, m_standin.apiBase(), limits);
        if (parcel)
            QCOMPARE(failureOf(client.queryParcel(812, u"9000"_qs, kind)), error);
        else
            QCOMPARE(failureOf(client.listProvinces()), error);
    }

    void standinServesDownloads_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("disposition");
        // Attachment names use underscores, unlike parcelFileName's hyphenated name, and the shape
        // format comes as a zip.
        QTest::addRow("dxf") << u"dxf"_qs << QByteArray("0\r\nSECTION\r\n")
                             << QByteArray("attachment; filename=\"812_7_202.dxf\"");
        QTest::addRow("pdf") << u"pdf"_qs << QByteArray("%PDF-")
                             << QByteArray("attachment; filename=\"812_7_202.pdf\"");
        QTest::addRow("shape") << u"shape"_qs << QByteArray("PK")
                               << QByteArray("attachment; filename=\"812_7_202.zip\"");
    }

    void standinServesDownloads()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, disposition);
        ParcelRecord record;
        record.mahalleId = 812;
        record.adaNo = u"7"_qs;
        record.parselNo = u"202"_qs;
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(
            manager.get(QNetworkRequest(QUrl(*m_client->parcelDownloadUrl(record, format)))));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // wait() runs the event loop until finished fires or its default timeout passes.
        QVERIFY(finished.wait());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->rawHeader("Content-Disposition"), disposition);
        QVERIFY(reply->readAll().startsWith(start));
    }
};

// Creates a QCoreApplication, whose event loop the blocking waits, the sockets and
// QSignalSpy::wait depend on.
QTEST_GUILESS_MAIN(TestTkgmClient)
#include "tst_tkgmclient.moc"
