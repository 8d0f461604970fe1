// The national grid through PROJ: published reference points in every zone, the zone of a
// longitude at the zone borders, the neighbours a user may switch to, and PROJ's operation.
#include "nationalgrid.h"
#include "tmzone.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

class TestNationalGrid final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two kinds of published points:
    // - epsg.io's "Center coordinates" of the TUREF projected systems: the centre of their area
    //   of use, 35.225° E 38.935° N, projected from WGS 84 with "TUREF to WGS 84 (1)", a null
    //   transformation, given to the centimetre. EPSG:5269 and 5270 (3-degree Gauss-Kruger
    //   zones 9 and 10) are TM27 and TM30 with the zone number in front of the false easting
    //   (9 500 000 and 10 500 000 m); EPSG:5257 is TM39 itself.
    // - The quadrant of the GRS 80 meridian, 10 001 965.7293 m (Moritz, "Geodetic Reference
    //   System 1980", Journal of Geodesy 74, 2000): the pole on every central meridian.
    // The zones share ellipsoid, scale 1 and false easting and northing, so a point keeps its
    // grid coordinates when it and the central meridian move east or west together: TM39's
    // published point, 3.775° west of its meridian, stands for the zones that have none.
    void referencePoints_data()
    {
        QTest::addColumn<int>("meridian");
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("tolerance");

        const double centimetre = 0.005;  // half the last published digit
        QTest::addRow("TM27, EPSG:5269")
            << 27 << 35.225 << 38.935 << 1213668.37 << 4343603.26 << centimetre;
        QTest::addRow("TM30, EPSG:5270")
            << 30 << 35.225 << 38.935 << 953169.67 << 4324293.55 << centimetre;
        QTest::addRow("TM39, EPSG:5257")
            << 39 << 35.225 << 38.935 << 172636.11 << 4318070.80 << centimetre;
        for (int meridian : {33, 36, 42, 45}) {
            QTest::addRow("TM%d, EPSG:5257 moved", meridian)
                << meridian << meridian - 3.775 << 38.935 << 172636.11 << 4318070.80 << centimetre;
        }
        for (int meridian = 27; meridian <= 45; meridian += 3) {
            QTest::addRow("TM%d, quadrant of the meridian", meridian)
                << meridian << double(meridian) << 90.0 << 500000.0 << 10001965.7293 << 0.0001;
        }
    }
    void referencePoints()
    {
        QFETCH(int, meridian);
        QFETCH(double, lon);
        QFETCH(double, lat);
        QFETCH(double, y);
        QFETCH(double, x);
        QFETCH(double, tolerance);
        NationalGrid grid;
        const GridPoint point = grid.toGrid(*TmZone::fromCentralMeridian(meridian), {lon, lat});
        QVERIFY2(std::abs(point.y - y) <= tolerance, qPrintable(QString::number(point.y, 'f', 4)));
        QVERIFY2(std::abs(point.x - x) <= tolerance, qPrintable(QString::number(point.x, 'f', 4)));
    }

    // Each zone is PROJ's plain conversion of the cadastre's datum: no datum shift, no
    // approximation picked for want of a better operation.
    void operationIsTheZonesConversion()
    {
        NationalGrid grid;
        for (const TmZone &zone : TmZone::all()) {
            const QString definition = QString::fromStdString(grid.definition(zone));
            for (const QString &part :
                 {u"+proj=tmerc"_qs, u"+lat_0=0"_qs,
                  u"+lon_0="_qs + QString::number(zone.centralMeridian()), u"+k=1"_qs,
                  u"+x_0=500000"_qs, u"+y_0=0"_qs, u"+ellps=GRS80"_qs}) {
                QVERIFY2(definition.contains(part), qPrintable(definition));
            }
            QVERIFY2(!definition.contains(u"helmert") && !definition.contains(u"towgs84"),
                     qPrintable(definition));
        }
    }

    // Without PROJ's database (proj-data not installed) the zones cannot be set up: a
    // ProjectionError that says why, not a crash or a silent zero.
    void missingDatabaseRaises()
    {
        QTemporaryDir empty;
        const QByteArray saved = qgetenv("PROJ_DATA");
        qputenv("PROJ_DATA", empty.path().toLocal8Bit());
        NationalGrid grid;
        QString message;
        try {
            (void)grid.toGrid(*TmZone::fromCentralMeridian(33), {33.0, 39.0});
        } catch (const ProjectionError &error) {
            message = QString::fromUtf8(error.what());
        }
        if (saved.isNull())
            qunsetenv("PROJ_DATA");
        else
            qputenv("PROJ_DATA", saved);
        QCOMPARE(message, u"PROJ: EPSG:5252 → EPSG:5255: Cannot find proj.db"_qs);
        // A grid made afterwards finds the database again.
        NationalGrid working;
        QCOMPARE(working.toGrid(*TmZone::fromCentralMeridian(33), {33.0, 0.0}).y, 500000.0);
    }

    void zoneOfLongitude_data()
    {
        QTest::addColumn<double>("lon");
        QTest::addColumn<int>("meridian");
        QTest::addRow("west of the country") << 24.0 << 27;
        QTest::addRow("27") << 27.0 << 27;
        QTest::addRow("just west of 28.5") << 28.499999999 << 27;
        QTest::addRow("28.5 belongs east") << 28.5 << 30;
        QTest::addRow("30") << 30.0 << 30;
        QTest::addRow("31.5 belongs east") << 31.5 << 33;
        QTest::addRow("just west of 34.5") << 34.4999999 << 33;
        QTest::addRow("40.5 belongs east") << 40.5 << 42;
        QTest::addRow("just west of 43.5") << 43.4999999 << 42;
        QTest::addRow("43.5 belongs east") << 43.5 << 45;
        QTest::addRow("east of the country") << 48.0 << 45;
        QTest::addRow("not a number") << std::nan("") << 27;
    }
    void zoneOfLongitude()
    {
        QFETCH(double, lon);
        QFETCH(int, meridian);
        const TmZone zone = TmZone::forLongitude(lon);
        QCOMPARE(zone.centralMeridian(), meridian);
        QCOMPARE(zone.epsg(), 5253 + (meridian - 27) / 3);
    }

    void neighbours_data()
    {
        QTest::addColumn<int>("meridian");
        QTest::addColumn<QList<int>>("choices");
        QTest::addRow("westmost") << 27 << QList<int>{27, 30};
        QTest::addRow("inner") << 36 << QList<int>{33, 36, 39};
        QTest::addRow("eastmost") << 45 << QList<int>{42, 45};
    }
    void neighbours()
    {
        QFETCH(int, meridian);
        QFETCH(QList<int>, choices);
        QList<int> got;
        for (const TmZone &zone : TmZone::fromCentralMeridian(meridian)->withNeighbours())
            got.append(zone.centralMeridian());
        QCOMPARE(got, choices);
    }

    void names()
    {
        const TmZone zone = *TmZone::fromCentralMeridian(30);
        QCOMPARE(zone.name(), std::string("TM30"));
        QCOMPARE(zone.longName(), std::string("ITRF96 / TUREF TM30 (EPSG:5254)"));
        QVERIFY(!TmZone::fromCentralMeridian(31));
        QVERIFY(!TmZone::fromCentralMeridian(24));
        QVERIFY(!TmZone::fromCentralMeridian(48));
    }
};

QTEST_APPLESS_MAIN(TestNationalGrid)
#include "tst_nationalgrid.moc"
