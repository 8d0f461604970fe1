/*
 * Checks GeoTransform::fromExtent, which decides from a min/max extent whether coordinates are
 * degrees to project into local metres. When it projects, the origin is the extent's centre, and
 * each bound becomes its offset from the origin times a metres-per-degree scale for its axis. When
 * it does not, the bounds are copied and the four optionals stay empty. Scales and bounds are
 * compared bit for bit, because QCOMPARE on doubles tolerates small differences.
 */
#include "dxfnumber.h"
#include "geotransform.h"

#include <QTest>

#include <bit>
#include <optional>

namespace {

QString bitsOf(double value)
{
    // Raw bits in hex plus 17 significant digits: equal strings mean identical doubles, and a
    // failure shows both.
    return QString::number(std::bit_cast<quint64>(value), 16) + u' ' +
           QString::number(value, 'g', 17);
}

QByteArray fixed(double value, int decimals)
{
    return QByteArray::fromStdString(formatFixed(value, decimals));
}

}  // namespace

class TestGeoTransform final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parcelExample()
    {
        // A 0.001 by 0.001 degree box. The origin is each axis midpoint, and 0.001 times 85517.75
        // and 111032.69 metres per degree gives the 85.52 by 111.03 metre extent, split as
        // ±42.758876 and ±55.516346.
        const GeoTransform t = GeoTransform::fromExtent(32.850, 32.851, 39.900, 39.901);
        QVERIFY(t.projected);
        QCOMPARE(fixed(*t.originLat, 6), QByteArray("39.900500"));
        QCOMPARE(fixed(*t.originLon, 6), QByteArray("32.850500"));
        QCOMPARE(fixed(t.bounds.maxX - t.bounds.minX, 2), QByteArray("85.52"));
        QCOMPARE(fixed(t.bounds.maxY - t.bounds.minY, 2), QByteArray("111.03"));
        // The scales as the series gives them, evaluated in the written order; any other order
        // moves their last bits.
        QCOMPARE(bitsOf(*t.metresPerDegreeLat), bitsOf(111032.69271633784));
        QCOMPARE(bitsOf(*t.metresPerDegreeLon), bitsOf(85517.75216515573));
        QCOMPARE(QByteArray::fromStdString(formatDxfNumber(t.bounds.minX)),
                 QByteArray("-42.758876"));
        QCOMPARE(QByteArray::fromStdString(formatDxfNumber(t.bounds.minY)),
                 QByteArray("-55.516346"));
        QCOMPARE(QByteArray::fromStdString(formatDxfNumber(t.bounds.maxX)),
                 QByteArray("42.758876"));
        QCOMPARE(QByteArray::fromStdString(formatDxfNumber(t.bounds.maxY)),
                 QByteArray("55.516346"));
        // The origin longitude projects to exactly zero, which is printed as 0.0.
        QCOMPARE(QByteArray::fromStdString(formatDxfNumber(t.projectX(32.8505))),
                 QByteArray("0.0"));
    }

    void equator()
    {
        const GeoTransform t = GeoTransform::fromExtent(0.0, 0.0, 0.0, 0.0);
        QVERIFY(t.projected);
        QCOMPARE(bitsOf(*t.originLon), bitsOf(0.0));
        QCOMPARE(bitsOf(*t.originLat), bitsOf(0.0));
        // At latitude 0 the expected scales are plain sums of the series constants, written in
        // this order so the bits match.
        QCOMPARE(bitsOf(*t.metresPerDegreeLat), bitsOf(111132.92 - 559.82 + 1.175));
        QCOMPARE(bitsOf(*t.metresPerDegreeLon), bitsOf(111412.84 - 93.5));
        // A zero-size extent at the origin still projects, to zero bounds.
        QCOMPARE(bitsOf(t.bounds.minX), bitsOf(0.0));
        QCOMPARE(bitsOf(t.bounds.maxY), bitsOf(0.0));
        QCOMPARE(bitsOf(t.projectX(0.0)), bitsOf(0.0));
        QCOMPARE(bitsOf(t.projectY(0.0)), bitsOf(0.0));
    }

    // A span of exactly 1 on either axis counts as not degrees, but 0.999999 does. The limits ±180
    // and ±90 are included, and anything beyond them is not. Small values near 0 pass as degrees,
    // while grid metres do not.
    void decides_data()
    {
        QTest::addColumn<double>("minX");
        QTest::addColumn<double>("maxX");
        QTest::addColumn<double>("minY");
        QTest::addColumn<double>("maxY");
        QTest::addColumn<bool>("projected");
        QTest::addRow("parcel") << 32.85 << 32.851 << 39.9 << 39.901 << true;
        QTest::addRow("X span exactly 1") << 32.0 << 33.0 << 39.9 << 39.901 << false;
        QTest::addRow("Y span exactly 1") << 32.85 << 32.851 << 39.0 << 40.0 << false;
        QTest::addRow("X span just below 1") << 32.0 << 32.999999 << 39.9 << 39.901 << true;
        QTest::addRow("west edge") << -180.0 << -179.5 << 10.0 << 10.5 << true;
        QTest::addRow("east edge") << 179.5 << 180.0 << 10.0 << 10.5 << true;
        QTest::addRow("south edge") << 10.0 << 10.5 << -90.0 << -89.5 << true;
        QTest::addRow("north edge") << 10.0 << 10.5 << 89.5 << 90.0 << true;
        QTest::addRow("beyond west") << -180.000001 << -179.5 << 10.0 << 10.5 << false;
        QTest::addRow("beyond east") << 179.5 << 180.000001 << 10.0 << 10.5 << false;
        QTest::addRow("beyond south") << 10.0 << 10.5 << -90.000001 << -89.5 << false;
        QTest::addRow("beyond north") << 10.0 << 10.5 << 89.5 << 90.000001 << false;
        QTest::addRow("national grid") << 500000.0 << 500085.5 << 4417000.0 << 4417111.0 << false;
        QTest::addRow("small metric detail near the origin") << 0.2 << 0.7 << 0.1 << 0.3 << true;
    }
    void decides()
    {
        QFETCH(double, minX);
        QFETCH(double, maxX);
        QFETCH(double, minY);
        QFETCH(double, maxY);
        QFETCH(bool, projected);
        const GeoTransform t = GeoTransform::fromExtent(minX, maxX, minY, maxY);
        QCOMPARE(t.projected, projected);
        QCOMPARE(t.originLon.has_value(), projected);
        QCOMPARE(t.originLat.has_value(), projected);
        QCOMPARE(t.metresPerDegreeLon.has_value(), projected);
        QCOMPARE(t.metresPerDegreeLat.has_value(), projected);
        if (projected) {
            // Bounds must equal offset times scale bit for bit, and the latitude scale must lie
            // between 110000 and 112000.
            QCOMPARE(bitsOf(t.bounds.minX), bitsOf((minX - *t.originLon) * *t.metresPerDegreeLon));
            QCOMPARE(bitsOf(t.bounds.maxY), bitsOf((maxY - *t.originLat) * *t.metresPerDegreeLat));
            QVERIFY(*t.metresPerDegreeLat > 110000 && *t.metresPerDegreeLat < 112000);
        } else {
            QCOMPARE(bitsOf(t.bounds.minX), bitsOf(minX));
            QCOMPARE(bitsOf(t.bounds.minY), bitsOf(minY));
            QCOMPARE(bitsOf(t.bounds.maxX), bitsOf(maxX));
            QCOMPARE(bitsOf(t.bounds.maxY), bitsOf(maxY));
        }
    }

    void noExtent_data()
    {
        QTest::addColumn<bool>("hasX");
        QTest::addColumn<bool>("hasY");
        QTest::addRow("nothing measured") << false << false;
        QTest::addRow("only X") << true << false;
        QTest::addRow("only Y") << false << true;
    }
    void noExtent()
    {
        QFETCH(bool, hasX);
        QFETCH(bool, hasY);
        const std::optional<double> x = hasX ? std::optional(32.85) : std::nullopt;
        const std::optional<double> y = hasY ? std::optional(39.9) : std::nullopt;
        // One optional serves as both min and max; a missing axis means no projection and four
        // zero bounds.
        const GeoTransform t = GeoTransform::fromExtent(x, x, y, y);
        QVERIFY(!t.projected);
        QVERIFY(!t.originLon && !t.originLat && !t.metresPerDegreeLon && !t.metresPerDegreeLat);
        for (double bound : {t.bounds.minX, t.bounds.minY, t.bounds.maxX, t.bounds.maxY})
            QCOMPARE(bitsOf(bound), bitsOf(0.0));
    }
};

QTEST_APPLESS_MAIN(TestGeoTransform)
#include "tst_geotransform.moc"
