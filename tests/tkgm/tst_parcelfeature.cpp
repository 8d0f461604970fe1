// The outline kept beside the record: which GeoJSON geometries are read, and that anything
// else leaves the outline absent instead of failing the query.
#include "parcelfeature.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Five points whose last repeats the first: a closed ring of four corners once the closing point
// is dropped.
const char *square = "[[32.85,39.91],[32.851,39.91],[32.851,39.911],[32.85,39.911],[32.85,39.91]]";
// Four points closing on the first: a ring of three corners, lying inside the square.
const char *hole = "[[32.8502,39.9102],[32.8502,39.9104],[32.8504,39.9104],[32.8502,39.9102]]";

// Wrapping the text in an array lets it be any JSON value, scalars such as null included, and
// at(0) takes it back out; text that does not parse leaves the array empty, and at(0) then gives
// an undefined value.
QJsonValue json(const QByteArray &text)
{
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
}

}  // namespace

class TestParcelFeature final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a geometry with the corner count of every ring, closing point excluded.
    void usable_data()
    {
        QTest::addColumn<QByteArray>("geometry");
        QTest::addColumn<QList<QList<int>>>("ringSizes");  // per polygon: outer, holes

        // The square alone: one polygon whose outer ring has four corners.
        QTest::addRow("polygon") << QByteArray("{\"type\":\"Polygon\",\"coordinates\":[") + square +
                                        "]}"
                                 << QList<QList<int>>{{4}};
        QTest::addRow("polygon with a hole")
            << QByteArray("{\"type\":\"Polygon\",\"coordinates\":[") + square + "," + hole + "]}"
            << QList<QList<int>>{{4, 3}};
        // Two polygons, the first with the hole and the second without, so the sizes keep polygon
        // order.
        QTest::addRow("multipolygon")
            << QByteArray("{\"type\":\"MultiPolygon\",\"coordinates\":[[") + square + "," + hole +
                   "],[" + square + "]]}"
            << QList<QList<int>>{{4, 3}, {4}};
        // Points with a third number still count: four points closing on the first give three
        // corners, which also shows three corners are enough.
        QTest::addRow("heights ignored")
            << QByteArray(
                   "{\"type\":\"Polygon\",\"coordinates\":[[[32.85,39.91,850],[32.851,"
                   "39.91,851],[32.851,39.911,852],[32.85,39.91,850]]]}")
            << QList<QList<int>>{{3}};
    }
    void usable()
    {
        QFETCH(QByteArray, geometry);
        QFETCH(QList<QList<int>>, ringSizes);
        const std::optional<ParcelGeometry> read = ParcelFeature::readGeometry(json(geometry));
        QVERIFY(read);
        QList<QList<int>> sizes;
        for (const GeoPolygon &polygon : read->polygons) {
            // Outer ring first, then each hole in order, matching the layout of the ringSizes
            // column.
            QList<int> rings{int(polygon.outer.size())};
            for (const GeoRing &ring : polygon.holes) rings.append(int(ring.size()));
            sizes.append(rings);
        }
        QCOMPARE(sizes, ringSizes);
        // Longitude first, the closing corner dropped.
        QCOMPARE(read->polygons.front().outer.front(), (GeoPoint{32.85, 39.91}));
        // The last kept corner differs from the first, which holds only if the repeated closing
        // point was removed.
        QVERIFY(read->polygons.front().outer.back() != read->polygons.front().outer.front());
    }

    void unusable_data()
    {
        QTest::addColumn<QByteArray>("geometry");
        // The wrapped text becomes a JSON null, so the reader must handle a value that is not an
        // object.
        QTest::addRow("missing") << QByteArray("null");
        QTest::addRow("not an object") << QByteArray("\"Polygon\"");
        QTest::addRow("point") << QByteArray("{\"type\":\"Point\",\"coordinates\":[32.85,39.91]}");
        QTest::addRow("line") << QByteArray("{\"type\":\"LineString\",\"coordinates\":") + square +
                                     "}";
        QTest::addRow("collection")
            << QByteArray("{\"type\":\"GeometryCollection\",\"geometries\":[]}");
        QTest::addRow("no coordinates") << QByteArray("{\"type\":\"Polygon\"}");
        // An empty coordinate array, and below an empty polygon list, yield nothing to draw and
        // must give nullopt, not an empty outline.
        QTest::addRow("no rings") << QByteArray("{\"type\":\"Polygon\",\"coordinates\":[]}");
        QTest::addRow("no polygons")
            << QByteArray("{\"type\":\"MultiPolygon\",\"coordinates\":[]}");
        // Four distinct points with no repeat of the first: an open ring is refused rather than
        // closed by the reader.
        QTest::addRow("ring not closed") << QByteArray(
            "{\"type\":\"Polygon\",\"coordinates\":[[[32.85,39.91],[32.851,39.91],"
            "[32.851,39.911],[32.85,39.911]]]}");
        // Three points closing on the first leave two corners, one fewer than the three the
        // heights row accepts.
        QTest::addRow("ring of two corners") << QByteArray(
            "{\"type\":\"Polygon\",\"coordinates\":[[[32.85,39.91],[32.851,39.91],"
            "[32.85,39.91]]]}");
        // A coordinate given as a JSON string is not read as a number.
        QTest::addRow("text coordinate") << QByteArray(
            "{\"type\":\"Polygon\",\"coordinates\":[[[\"32.85\",39.91],[32.851,"
            "39.91],[32.851,39.911],[\"32.85\",39.91]]]}");
        QTest::addRow("one number") << QByteArray(
            "{\"type\":\"Polygon\",\"coordinates\":[[[32.85],"
            "[32.851,39.91],[32.851,39.911],[32.85]]]}");
        // 91 lies beyond the latitude range, so the ring is refused although it is closed.
        QTest::addRow("latitude beyond the pole") << QByteArray(
            "{\"type\":\"Polygon\",\"coordinates\":[[[32.85,91],[32.851,39.91],"
            "[32.851,39.911],[32.85,91]]]}");
        // Projected coordinates in metres fall outside degree ranges and are refused the same way.
        QTest::addRow("metres, not degrees") << QByteArray(
            "{\"type\":\"Polygon\",\"coordinates\":[[[487417.99,4420548.69],"
            "[487465.70,4420535.37],[487476.27,4420555.81],[487417.99,4420548.69]]]}");
        // The hole is a single point; refusing the whole geometry shows that no hole is quietly
        // dropped.
        QTest::addRow("one bad hole spoils the outline")
            << QByteArray("{\"type\":\"Polygon\",\"coordinates\":[") + square + ",[[1,2]]]}";
        // The type name is matched with its letter case.
        QTest::addRow("lower-case type")
            << QByteArray("{\"type\":\"polygon\",\"coordinates\":[") + square + "]}";
    }
    void unusable()
    {
        QFETCH(QByteArray, geometry);
        QCOMPARE(ParcelFeature::readGeometry(json(geometry)), std::nullopt);
    }

    // Far more corners than any parcel: left out rather than drawn for minutes.
    void cornerLimit()
    {
        // Builds cornerLimit + 1 distinct corners: longitudes step by 1e-7 and latitudes alternate
        // between 39 and 39.000001, so only the count can be refused.
        QByteArray ring = "[";
        const int corners = int(ParcelFeature::cornerLimit) + 1;
        for (int i = 0; i < corners; ++i)
            ring += "[" + QByteArray::number(32 + i * 1e-7, 'f', 7) + "," +
                    QByteArray::number(39 + (i % 2) * 1e-6, 'f', 6) + "],";
        // The closing point repeats the text of corner 0 exactly (32 + 0 × 1e-7 printed with seven
        // decimals, 39 with six), so the ring is closed and well formed.
        ring += "[32.0000000,39.000000]]";
        QCOMPARE(ParcelFeature::readGeometry(
                     json("{\"type\":\"Polygon\",\"coordinates\":[" + ring + "]}")),
                 std::nullopt);
    }
};

// No application object is created; the reader is run on plain JSON values.
QTEST_APPLESS_MAIN(TestParcelFeature)
#include "tst_parcelfeature.moc"
