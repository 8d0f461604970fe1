// The response gate and the classification of unusable answers.
#include "tkgmapiexception.h"
#include "tkgmtransport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {

// Refusals compare whole strings, so each of these texts must match the gate's wording exactly.
const QString limitMessage =
    u"Günlük TKGM sorgu limitiniz dolmuş görünüyor. Sunucu farklı IP / bir "
    "süre sonra tekrar deneyin."_qs;
const QString notFoundMessage = u"TKGM bu kombinasyon için kayıt bulamadı."_qs;
const QString htmlMessage = u"Sunucu beklenmedik bir yanıt döndürdü (HTML)."_qs;
const QString unreadableMessage = u"Sunucu yanıtı işlenemedi."_qs;

// The callback the gate uses for non-200 answers: the status, a colon and a space, then the body's
// classification. The 200 refusals below appear without it.
QString listStatus(int statusCode, const QString &classification)
{
    return QString::number(statusCode) + u": "_qs + classification;
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

}  // namespace

class TestTkgmGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // In these rows the limit keyword wins, even in a long body or beside "detay bulunamadı". That
    // phrase in turn wins over HTML and length. After that comes HTML, then short text verbatim,
    // then the unreadable message.
    void refusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");

        const QByteArray longHtml = "<html><head><title>Hata</title></head><body>" +
                                    QByteArray(300, 'x') + "</body></html>";
        QTest::addRow("limit inside HTML")
            << 200 << QByteArray("<html><body>Sorgu limit aşıldı</body></html>") << limitMessage;
        QTest::addRow("limit in capitals inside long HTML")
            << 200 << QByteArray(longHtml).replace("Hata", "LIMIT") << limitMessage;
        // LİMİTİ must match as well, so its İ has to fold to a plain i.
        QTest::addRow("dotted İ in LİMİT")
            << 200 << utf8(u"GÜNLÜK SORGU LİMİTİ AŞILDI"_qs) << limitMessage;
        QTest::addRow("limit in a long body")
            << 200 << QByteArray(250, 'a') + " Limit" << limitMessage;
        QTest::addRow("limit in a bare JSON string")
            << 200 << utf8(u"\"Günlük sorgu limitini aştınız.\""_qs) << limitMessage;
        QTest::addRow("detay bulunamadı before HTML")
            << 200 << utf8(u"<html><body>Detay bulunamadı</body></html>"_qs) << notFoundMessage;
        QTest::addRow("detay bulunamadı before length")
            << 200 << utf8(QString(250, u'x') + u"detay bulunamadı"_qs) << notFoundMessage;
        QTest::addRow("limit before detay bulunamadı")
            << 200 << utf8(u"\"detay bulunamadı, limit\""_qs) << limitMessage;
        QTest::addRow("long HTML without key words") << 200 << longHtml << htmlMessage;
        // HTML is still recognised after leading white space.
        QTest::addRow("HTML after white space")
            << 200 << QByteArray(" \r\n<!DOCTYPE html><p>") << htmlMessage;
        // Short non-HTML text is quoted as received after trimming white space, so a bare JSON
        // string keeps its quotes and broken JSON shows as it is.
        QTest::addRow("bare JSON string verbatim with its quotes")
            << 200 << utf8(u"  \"Erişim reddedildi.\"\n"_qs) << u"\"Erişim reddedildi.\""_qs;
        QTest::addRow("short text that is not JSON") << 200 << QByteArray("OK") << u"OK"_qs;
        QTest::addRow("truncated JSON")
            << 200 << QByteArray("{\"features\": [") << u"{\"features\": ["_qs;
        // The length rule counts UTF-16 code units: ş is one unit but two UTF-8 bytes.
        QTest::addRow("199 units verbatim")
            << 200 << utf8(QString(199, u'ş')) << QString(199, u'ş');
        // 200 units is the first refused length. 200 ş are 400 UTF-8 bytes but 200 units, and 100
        // emoji are also 200 units as surrogate pairs.
        QTest::addRow("200 units unreadable")
            << 200 << utf8(QString(200, u'ş')) << unreadableMessage;
        QTest::addRow("100 surrogate pairs are 200 units")
            << 200 << utf8(QString(u"😀"_qs).repeated(100)) << unreadableMessage;
        QTest::addRow("250 characters unreadable")
            << 200 << QByteArray(250, 'a') << unreadableMessage;
        // The literal is split because "\xfeab" would be read as one long hex escape. Each invalid
        // byte decodes to one U+FFFD.
        QTest::addRow("invalid UTF-8 replaced") << 200
                                                << QByteArray(
                                                       "\xff\xfe"
                                                       "ab")
                                                << u"\uFFFD\uFFFDab"_qs;
        // \xc3 starts a two-byte sequence that ( does not complete. The bad byte is replaced, and
        // LIMIT is still found.
        QTest::addRow("invalid UTF-8 before limit")
            << 200 << QByteArray("\xc3(LIMIT") << limitMessage;
        QTest::addRow("404 with empty body") << 404 << QByteArray() << u"404: "_qs;
        // Statuses other than 200 are refused in these rows, even 201 with valid JSON, and they
        // carry the status prefix.
        QTest::addRow("201 with valid JSON") << 201 << QByteArray("[]") << u"201: []"_qs;
        QTest::addRow("204 without body") << 204 << QByteArray() << u"204: "_qs;
        QTest::addRow("500 HTML page")
            << 500 << QByteArray("<html><body>Server Error</body></html>")
            << u"500: "_qs + htmlMessage;
        QTest::addRow("403 daily limit")
            << 403 << utf8(u"\"Günlük sorgu limitini aştınız.\""_qs) << u"403: "_qs + limitMessage;
        QTest::addRow("404 short JSON verbatim")
            << 404 << utf8(u"{\"Message\":\"Parsel Bulunamadı: 1/2/3\"}"_qs)
            << u"404: {\"Message\":\"Parsel Bulunamadı: 1/2/3\"}"_qs;
    }

    void refusals()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        try {
            // Every row must throw. An accepted answer fails the test, showing its QJsonValue type
            // number.
            const QJsonValue value = acceptTkgmResponse(TkgmResponse{status, body}, listStatus);
            QFAIL(qPrintable(u"accepted: "_qs + QString::number(value.type())));
        } catch (const TkgmApiException &e) {
            QCOMPARE(e.message(), expected);
            // what() adds the class name before the same message.
            QCOMPARE(QString::fromUtf8(e.what()), u"TkgmApiException: "_qs + expected);
        }
    }

    void accepted_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonValue>("expected");
        // With status 200, any top-level JSON value, null included and with white space around it,
        // is returned as parsed.
        QTest::addRow("FeatureCollection")
            << QByteArray("{\"type\":\"FeatureCollection\",\"features\":[]}")
            << QJsonValue(QJsonObject{{u"type"_qs, u"FeatureCollection"_qs},
                                      {u"features"_qs, QJsonArray()}});
        QTest::addRow("array with white space")
            << QByteArray("\r\n [ {\"id\": 1} ] \n")
            << QJsonValue(QJsonArray{QJsonObject{{u"id"_qs, 1}}});
        QTest::addRow("bare number") << QByteArray("34") << QJsonValue(34);
        QTest::addRow("null") << QByteArray("null") << QJsonValue(QJsonValue::Null);
        QTest::addRow("UTF-8 names")
            << utf8(u"[\"Çorum\"]"_qs) << QJsonValue(QJsonArray{u"Çorum"_qs});
    }

    void accepted()
    {
        QFETCH(QByteArray, body);
        QFETCH(QJsonValue, expected);
        QCOMPARE(acceptTkgmResponse(TkgmResponse{200, body}, listStatus), expected);
    }

    void requestHeaders()
    {
        // The headers are compared as an ordered list, so their order and exact spelling both
        // count. The Referer is the origin plus a trailing slash.
        const auto headers = tkgmRequestHeaders(u"https://web.example"_qs);
        const QList<std::pair<QByteArray, QByteArray>> expected = {
            {"User-Agent",
             "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
             "Chrome/130.0.0.0 Safari/537.36"},
            {"Referer", "https://web.example/"},
            {"Accept", "application/json,*/*"},
            {"Accept-Language", "tr"},
        };
        QCOMPARE(headers, expected);
    }
};

// No application object is needed, because the gate is called directly without a network or event
// loop.
QTEST_APPLESS_MAIN(TestTkgmGate)
#include "tst_tkgmgate.moc"
