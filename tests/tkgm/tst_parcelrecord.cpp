// Parcel record conversions, and the download address and file name built from a record.
#include "parcelrecord.h"
#include "textrules.h"
#include "tkgmclient.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// These tests only build addresses with it; each expected address is compared as apiBase plus the
// tail in the row.
const QString apiBase = u"http://127.0.0.1:9/megsiswebapi.v3.1/api/"_qs;

// Sets only the three fields that the download address and file name are built from; every other
// field keeps its default.
ParcelRecord record(std::optional<qint64> mahalleId, std::optional<QString> adaNo,
                    std::optional<QString> parselNo)
{
    ParcelRecord result;
    result.mahalleId = mahalleId;
    result.adaNo = std::move(adaNo);
    result.parselNo = std::move(parselNo);
    return result;
}

}  // namespace

class TestParcelRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void conversions_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");        // JSON text; empty for a missing member
        QTest::addColumn<QJsonValue>("expected");  // as toJson() gives it; null when absent

        // toJson reports a member it could not convert, or never received, as null.
        const QJsonValue absent(QJsonValue::Null);
        // Text fields take a number or a boolean as its JSON text, so 7 becomes "7" and 812.5
        // becomes "812.5".
        QTest::addRow("text from a number") << u"adaNo"_qs << u"7"_qs << QJsonValue(u"7"_qs);
        QTest::addRow("text from a fraction")
            << u"alan"_qs << u"812.5"_qs << QJsonValue(u"812.5"_qs);
        // A string is kept verbatim; the comma and dot in "2.372,25" are not read as a number.
        QTest::addRow("text as given")
            << u"alan"_qs << u"\"2.372,25\""_qs << QJsonValue(u"2.372,25"_qs);
        QTest::addRow("text from a boolean") << u"durum"_qs << u"true"_qs << QJsonValue(u"true"_qs);
        // An empty string stays an empty string and is not turned into absent.
        QTest::addRow("empty text kept") << u"ozet"_qs << u"\"\""_qs << QJsonValue(u""_qs);
        QTest::addRow("text null") << u"pafta"_qs << u"null"_qs << absent;
        QTest::addRow("text missing") << u"mevkii"_qs << QString() << absent;
        QTest::addRow("integer as given")
            << u"mahalleId"_qs << u"123992"_qs << QJsonValue(qint64(123992));
        // Integer fields accept a string holding an optional sign and decimal digits.
        QTest::addRow("integer from text")
            << u"mahalleId"_qs << u"\"812\""_qs << QJsonValue(qint64(812));
        QTest::addRow("integer from signed text")
            << u"ilId"_qs << u"\"-6\""_qs << QJsonValue(qint64(-6));
        QTest::addRow("integer from unparsable text") << u"mahalleId"_qs << u"\"x12\""_qs << absent;
        // A string with a fraction is refused, whereas the JSON number 812.9 below is truncated to
        // 812, and -812.9 to -812.
        QTest::addRow("integer from text with a fraction")
            << u"mahalleId"_qs << u"\"812.5\""_qs << absent;
        QTest::addRow("integer from empty text") << u"ilceId"_qs << u"\"\""_qs << absent;
        QTest::addRow("integer truncated toward zero")
            << u"ilceId"_qs << u"812.9"_qs << QJsonValue(qint64(812));
        QTest::addRow("negative truncated toward zero")
            << u"ilceId"_qs << u"-812.9"_qs << QJsonValue(qint64(-812));
        // 2^53 + 1 cannot be held by a double, so an exact result means the value is not read
        // through a double.
        QTest::addRow("integer beyond double precision")
            << u"mahalleId"_qs << u"9007199254740993"_qs << QJsonValue(qint64(9007199254740993));
        // 1e30, and the twenty-digit string below, lie outside the qint64 range and give absent
        // instead of a clamped value.
        QTest::addRow("integer out of range") << u"mahalleId"_qs << u"1e30"_qs << absent;
        QTest::addRow("integer text out of range")
            << u"mahalleId"_qs << u"\"99999999999999999999\""_qs << absent;
        // A boolean yields absent for an integer field, although a text field takes it as "true".
        QTest::addRow("integer from a boolean") << u"ilId"_qs << u"true"_qs << absent;
        QTest::addRow("integer from an object") << u"ilId"_qs << u"{}"_qs << absent;
        QTest::addRow("integer null") << u"ilId"_qs << u"null"_qs << absent;
    }

    void conversions()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QJsonValue, expected);
        // The unrelated "other" member keeps the object non-empty in the missing rows and must not
        // disturb the converted fields.
        QJsonObject properties{{u"other"_qs, 1}};
        // Every non-empty value in the rows is valid JSON text, so the parse result is used
        // directly.
        if (!value.isEmpty())
            properties.insert(key, *parseJsonText(value));
        const QJsonObject json = ParcelRecord::fromJson(properties).toJson();
        // The output always holds 15 members, absent ones as null, so the extra input member does
        // not widen it.
        QCOMPARE(json.size(), 15);
        QCOMPARE(json.value(key), expected);
    }

    void toJsonWritesIntegers()
    {
        ParcelRecord record;
        record.mahalleId = 123992;
        record.alan = u"2.372,25"_qs;
        // Compact output shows mahalleId written as a bare JSON integer, not as a string or a
        // fraction, and ilId, never set, written as null.
        const QByteArray text = QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact);
        QVERIFY2(text.contains("\"mahalleId\":123992,"), text.constData());
        QVERIFY2(text.contains("\"ilId\":null"), text.constData());
        // Reading the written object back gives an equal record, so toJson and fromJson round-trip
        // these values.
        QCOMPARE(ParcelRecord::fromJson(record.toJson()), record);
    }

    void queryUrl_data()
    {
        QTest::addColumn<qint64>("neighbourhood");
        QTest::addColumn<QString>("ada");
        QTest::addColumn<QString>("parsel");
        QTest::addColumn<QString>("expected");
        QTest::addRow("digits") << qint64(812) << u"7"_qs << u"202"_qs << u"parsel/812/7/202"_qs;
        // The slash is percent-encoded as %2F, keeping "7/1" as one path segment.
        QTest::addRow("slash stays in its segment")
            << qint64(812) << u"7/1"_qs << u"202"_qs << u"parsel/812/7%2F1/202"_qs;
        // A negative id keeps its minus sign; Ç becomes its UTF-8 bytes %C3%87, the space becomes
        // %20, and ? and # are encoded so they cannot start a query or a fragment.
        QTest::addRow("space, letter, query marks")
            << qint64(-1) << u"Ç 1"_qs << u"2?#"_qs << u"parsel/-1/%C3%87%201/2%3F%23"_qs;
    }

    void queryUrl()
    {
        QFETCH(qint64, neighbourhood);
        QFETCH(QString, ada);
        QFETCH(QString, parsel);
        QFETCH(QString, expected);
        const TkgmClient client(u"http://127.0.0.1:9"_qs, apiBase);
        QCOMPARE(client.parcelQueryUrl(neighbourhood, ada, parsel), apiBase + expected);
    }

    void download_data()
    {
        QTest::addColumn<ParcelRecord>("record");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("url");  // after apiBase; empty when absent
        QTest::addColumn<QString>("fileName");

        QTest::addRow("geojson") << record(812, u"7"_qs, u"202"_qs) << u"geojson"_qs
                                 << u"parsel/download/812/7/202/geojson"_qs
                                 << u"tkgm-parsel-812-7-202.geojson"_qs;
        // The extension is the format name as given, not a mapped one.
        QTest::addRow("shape keeps its own extension")
            << record(812, u"7"_qs, u"202"_qs) << u"shape"_qs
            << u"parsel/download/812/7/202/shape"_qs << u"tkgm-parsel-812-7-202.shape"_qs;
        // In the file name the slash becomes an underscore, while the address encodes it as %2F.
        QTest::addRow("slash in ada")
            << record(812, u"7/1"_qs, u"202"_qs) << u"dxf"_qs
            << u"parsel/download/812/7%2F1/202/dxf"_qs << u"tkgm-parsel-812-7_1-202.dxf"_qs;
        QTest::addRow("every character a file name cannot hold")
            << record(5, u"a\\b:c*d?e\"f"_qs, u"<g>h|i\tj\u007F"_qs) << u"pdf"_qs
            << u"parsel/download/5/a%5Cb%3Ac*d%3Fe%22f/%3Cg%3Eh%7Ci%09j%7F/pdf"_qs
            << u"tkgm-parsel-5-a_b_c_d_e_f-_g_h_i_j_.pdf"_qs;
        // Dots, ".." included, pass unchanged into both the address segment and the file name.
        QTest::addRow("dots stay")
            << record(5, u".."_qs, u"1.2"_qs) << u"kml"_qs << u"parsel/download/5/../1.2/kml"_qs
            << u"tkgm-parsel-5-..-1.2.kml"_qs;
        // Any one of the three fields missing yields neither an address nor a file name.
        QTest::addRow("mahalleId absent")
            << record(std::nullopt, u"7"_qs, u"202"_qs) << u"dxf"_qs << QString() << QString();
        QTest::addRow("adaNo absent")
            << record(812, std::nullopt, u"202"_qs) << u"dxf"_qs << QString() << QString();
        QTest::addRow("parselNo absent")
            << record(812, u"7"_qs, std::nullopt) << u"dxf"_qs << QString() << QString();
    }

    void download()
    {
        QFETCH(ParcelRecord, record);
        QFETCH(QString, format);
        QFETCH(QString, url);
        QFETCH(QString, fileName);
        const TkgmClient client(u"http://127.0.0.1:9"_qs, apiBase);
        const std::optional<QString> builtUrl = client.parcelDownloadUrl(record, format);
        const std::optional<QString> builtName = TkgmClient::parcelFileName(record, format);
        // An empty expected column stands for nullopt; the values are compared only when one was
        // built.
        QCOMPARE(builtUrl.has_value(), !url.isEmpty());
        QCOMPARE(builtName.has_value(), !fileName.isEmpty());
        if (builtUrl)
            QCOMPARE(*builtUrl, apiBase + url);
        if (builtName)
            QCOMPARE(*builtName, fileName);
    }
};

// Runs without an application object.
QTEST_APPLESS_MAIN(TestParcelRecord)
#include "tst_parcelrecord.moc"
