// Reading unit list answers: entry shapes, ids, names, geometry and type errors.
#include "textrules.h"
#include "tkgmtypeerror.h"
#include "unitlist.h"

#include <QTest>

namespace {

// Parses a data row's JSON text and stops the whole test run with qFatal when the text does not
// parse, so a typo in a row cannot pass as an empty or skipped answer.
QJsonValue json(const QString &text)
{
    const std::optional<QJsonValue> value = parseJsonText(text);
    if (!value)
        qFatal("bad test JSON: %s", qPrintable(text));
    return *value;
}

// "id|name" per item, joined by ";".
QString describe(const QList<UnitItem> &items)
{
    QStringList parts;
    for (const UnitItem &item : items) parts.append(item.id + u'|' + item.name);
    return parts.join(u';');
}

// Returns "absent" when there are no points, which keeps a missing geometry apart from an empty
// point list (an empty list would join to "").
QString describe(const std::optional<QList<QPointF>> &points)
{
    if (!points)
        return u"absent"_qs;
    QStringList parts;
    for (const QPointF &point : *points)
        parts.append(QString::number(point.x()) + u',' + QString::number(point.y()));
    return parts.join(u';');
}

}  // namespace

class TestUnitList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs an answer with the "id|name" list that readUnitList must return, in its
    // order. The first row expects Adana, Zonguldak, then Çorum: Çorum comes after Zonguldak, so
    // the order these rows pin down is not Turkish alphabetical order.
    void entries_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addRow("FeatureCollection sorted by name")
            << uR"({"type":"FeatureCollection","features":[
                  {"type":"Feature","properties":{"id":67,"text":"Zonguldak"},"geometry":null},
                  {"type":"Feature","properties":{"id":19,"text":"Çorum"}},
                  {"type":"Feature","properties":{"id":1,"text":"Adana"}}]})"_qs
            << u"1|Adana;67|Zonguldak;19|Çorum"_qs;
        QTest::addRow("bare array, each object its own properties")
            << uR"([{"id":"{A-1}","ad":"Kızılay"},{"id":"{B-2}","ad":"Ayrancı"}])"_qs
            << u"{B-2}|Ayrancı;{A-1}|Kızılay"_qs;
        // Answers that are neither an array nor an object with a "features" array give no items,
        // and describe of an empty list is the empty string.
        QTest::addRow("object without features")
            << uR"({"type":"FeatureCollection"})"_qs << QString();
        QTest::addRow("features not an array")
            << uR"({"features":{"id":1,"text":"A"}})"_qs << QString();
        QTest::addRow("number") << u"34"_qs << QString();
        QTest::addRow("null") << u"null"_qs << QString();
        // Non-object elements are dropped without an error. This differs from the typeErrors rows,
        // where a wrongly typed "properties" value or coordinate throws.
        QTest::addRow("elements that are not objects skipped")
            << uR"([1,"x",null,[],{"id":5,"text":"Beş"}])"_qs << u"5|Beş"_qs;
        QTest::addRow("features that are not objects skipped")
            << uR"({"features":[true,{"properties":{"id":5,"text":"Beş"}}]})"_qs << u"5|Beş"_qs;
        QTest::addRow("properties null: the entry itself")
            << uR"([{"properties":null,"id":5,"text":"Beş"}])"_qs << u"5|Beş"_qs;
        QTest::addRow("capitalised Id and Text")
            << uR"([{"properties":{"Id":7,"Text":"Yedi"}}])"_qs << u"7|Yedi"_qs;
        QTest::addRow("id before Id")
            << uR"([{"properties":{"Id":7,"id":8,"text":"X"}}])"_qs << u"8|X"_qs;
        QTest::addRow("entry id when properties have none")
            << uR"([{"id":9,"properties":{"text":"Dokuz"}}])"_qs << u"9|Dokuz"_qs;
        QTest::addRow("properties id before entry id")
            << uR"([{"id":9,"properties":{"id":3,"text":"Üç"}}])"_qs << u"3|Üç"_qs;
        QTest::addRow("null id falls through")
            << uR"([{"properties":{"id":null,"Id":4,"text":"D"}}])"_qs << u"4|D"_qs;
        // An entry with neither an id nor a name is still kept, with both left empty, which gives
        // "|".
        QTest::addRow("no id, no name") << uR"([{"properties":{}}])"_qs << u"|"_qs;
        QTest::addRow("text before ad")
            << uR"([{"properties":{"id":1,"ad":"Ad","text":"Text"}}])"_qs << u"1|Text"_qs;
        QTest::addRow("null text falls through")
            << uR"([{"properties":{"id":1,"text":null,"ad":"Ad"}}])"_qs << u"1|Ad"_qs;
        QTest::addRow("ilAd before mahalleAd")
            << uR"([{"properties":{"id":1,"mahalleAd":"M","ilAd":"İ"}}])"_qs << u"1|İ"_qs;
        QTest::addRow("street named by yolAd")
            << uR"([{"properties":{"id":"{S}","yolAd":"ATATÜRK BULVARI"}}])"_qs
            << u"{S}|ATATÜRK BULVARI"_qs;
        QTest::addRow("door named by numarataj")
            << uR"([{"properties":{"id":"{D}","numarataj":"12A"}}])"_qs << u"{D}|12A"_qs;
        // A number id is written without a needless fraction: 34 and 34.0 both give "34", 812.5
        // stays as it is. A string id such as "034" keeps its leading zero.
        QTest::addRow("id text forms")
            << uR"([{"id":34,"text":"a"},{"id":34.0,"text":"b"},{"id":812.5,"text":"c"},{"id":"034","text":"d"}])"_qs
            << u"34|a;34|b;812.5|c;034|d"_qs;
        QTest::addRow("numeric name as text") << uR"([{"id":1,"numarataj":12}])"_qs << u"1|12"_qs;
    }

    void entries()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        QCOMPARE(describe(readUnitList(json(answer))), expected);
    }

    // Each row gives a single entry and the points unitItemFromJson takes from its coordinates.
    // Nested arrays are walked in document order. An array whose first element is a number counts
    // as one position, and only its first two numbers are used.
    void points_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("expected");
        QTest::addRow("Point")
            << uR"({"geometry":{"type":"Point","coordinates":[32.8541,39.9208]}})"_qs
            << u"32.8541,39.9208"_qs;
        QTest::addRow("three numbers: height ignored")
            << uR"({"geometry":{"type":"Point","coordinates":[1,2,900]}})"_qs << u"1,2"_qs;
        QTest::addRow("LineString")
            << uR"({"geometry":{"coordinates":[[1,2],[3,4],[5,6]]}})"_qs << u"1,2;3,4;5,6"_qs;
        QTest::addRow("Polygon with its closing position")
            << uR"({"geometry":{"coordinates":[[[0,0],[2,0],[2,2],[0,0]]]}})"_qs
            << u"0,0;2,0;2,2;0,0"_qs;
        QTest::addRow("MultiPolygon with hole, in document order")
            << uR"({"geometry":{"type":"MultiPolygon","coordinates":[[[[0,0],[1,0]],[[0.5,0.5]]],[[[7,8]]]]}})"_qs
            << u"0,0;1,0;0.5,0.5;7,8"_qs;
        // A position needs two numbers: [5] adds no point and raises no error.
        QTest::addRow("single number contributes nothing")
            << uR"({"geometry":{"coordinates":[[5],[1,2]]}})"_qs << u"1,2"_qs;
        QTest::addRow("non-arrays inside skipped")
            << uR"({"geometry":{"coordinates":[[1,2],"x",null,{"a":1},[3,4]]}})"_qs
            << u"1,2;3,4"_qs;
        // ["a",1] starts with a string, so it is walked as a container rather than read as a
        // position; "a" and 1 are skipped, and only [3,4] is found.
        QTest::addRow("first element not a number: walked")
            << uR"({"geometry":{"coordinates":[["a",1],[[3,4]]]}})"_qs << u"3,4"_qs;
        // No usable position in any of these rows gives no point list at all, not an empty one.
        QTest::addRow("empty coordinates")
            << uR"({"geometry":{"coordinates":[]}})"_qs << u"absent"_qs;
        QTest::addRow("no coordinates") << uR"({"geometry":{"type":"Point"}})"_qs << u"absent"_qs;
        QTest::addRow("geometry null") << uR"({"geometry":null})"_qs << u"absent"_qs;
        QTest::addRow("geometry not an object") << uR"({"geometry":[1,2]})"_qs << u"absent"_qs;
        QTest::addRow("no geometry") << uR"({"id":1})"_qs << u"absent"_qs;
    }

    void points()
    {
        QFETCH(QString, entry);
        QFETCH(QString, expected);
        QCOMPARE(describe(unitItemFromJson(json(entry).toObject()).points), expected);
    }

    // Unlike the skipped shapes in entries_data, these must throw: a "properties" value that is
    // present but is not an object (or null), or a position whose first element is a number and
    // whose second is not.
    void typeErrors_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addRow("properties a number") << uR"([{"properties":5}])"_qs;
        QTest::addRow("properties a text") << uR"([{"properties":"x"}])"_qs;
        QTest::addRow("properties an array") << uR"({"features":[{"properties":[]}]})"_qs;
        QTest::addRow("second element a text") << uR"([{"geometry":{"coordinates":[[1,"2"]]}}])"_qs;
        QTest::addRow("second element null") << uR"([{"geometry":{"coordinates":[1,null]}}])"_qs;
    }

    // If readUnitList returns at all, the test fails and shows what was read. A thrown
    // TkgmTypeError passes only when its message starts with "TypeError: ".
    void typeErrors()
    {
        QFETCH(QString, answer);
        try {
            const QList<UnitItem> items = readUnitList(json(answer));
            QFAIL(qPrintable(u"read: "_qs + describe(items)));
        } catch (const TkgmTypeError &e) {
            QVERIFY2(QByteArray(e.what()).startsWith("TypeError: "), e.what());
        }
    }

    // The centroid is the mean of every point, including a repeated closing position. For the
    // square (0,0),(2,0),(2,2),(0,2),(0,0) the x sum is 4 over 5 points, giving 0.8, and the same
    // for y.
    void centroid_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("expected");
        QTest::addRow("Point is itself")
            << uR"({"geometry":{"coordinates":[32.8541,39.9208]}})"_qs << u"32.8541,39.9208"_qs;
        QTest::addRow("closing position counts")
            << uR"({"geometry":{"coordinates":[[[0,0],[2,0],[2,2],[0,2],[0,0]]]}})"_qs
            << u"0.8,0.8"_qs;
        QTest::addRow("no points") << uR"({"geometry":null})"_qs << u"absent"_qs;
    }

    void centroid()
    {
        QFETCH(QString, entry);
        QFETCH(QString, expected);
        const std::optional<QPointF> centre =
            pointsCentroid(unitItemFromJson(json(entry).toObject()));
        QCOMPARE(centre ? QString::number(centre->x()) + u',' + QString::number(centre->y())
                        : u"absent"_qs,
                 expected);
    }
};

// No QApplication is created: these tests only parse JSON and never need an event loop or a
// display.
QTEST_APPLESS_MAIN(TestUnitList)
#include "tst_unitlist.moc"
