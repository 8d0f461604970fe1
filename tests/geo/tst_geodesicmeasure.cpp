// Area and perimeter on the GRS 80 ellipsoid, the outline's centroid, and the survey's corner
// numbering, against quadrangles whose area has a closed form.
#include "geodesicmeasure.h"
#include "parcelsurvey.h"

#include <QTest>

#include <algorithm>
#include <cmath>

Q_DECLARE_METATYPE(ParcelGeometry)

namespace {

constexpr double a = 6378137.0;
constexpr double f = 1 / 298.257222101;
constexpr double pi = 3.14159265358979323846;

// The area between two parallels and two meridians of the ellipsoid, from the authalic
// latitude's q(φ) (Snyder, "Map Projections: A Working Manual", 1987, eq. 3-12):
// A = a²/2 · Δλ · (q(φ2) - q(φ1)).
double quadrangleArea(double lon1, double lat1, double lon2, double lat2)
{
    const double e2 = f * (2 - f), e = std::sqrt(e2);
    const auto q = [&](double lat) {
        const double s = std::sin(lat * pi / 180);
        return (1 - e2) * (s / (1 - e2 * s * s) - std::log((1 - e * s) / (1 + e * s)) / (2 * e));
    };
    return a * a / 2 * (lon2 - lon1) * pi / 180 * (q(lat2) - q(lat1));
}

// Two parallel arcs and two meridian arcs; the quadrangles here are small enough for the
// radii of curvature at their middle latitude.
double quadranglePerimeter(double lon1, double lat1, double lon2, double lat2)
{
    const double e2 = f * (2 - f);
    const auto parallel = [&](double lat) {
        const double s = std::sin(lat * pi / 180);
        return a / std::sqrt(1 - e2 * s * s) * std::cos(lat * pi / 180) * (lon2 - lon1) * pi / 180;
    };
    const double s = std::sin((lat1 + lat2) / 2 * pi / 180);
    const double meridian = a * (1 - e2) / std::pow(1 - e2 * s * s, 1.5) * (lat2 - lat1) * pi / 180;
    return parallel(lat1) + parallel(lat2) + 2 * meridian;
}

GeoRing quadrangle(double lon1, double lat1, double lon2, double lat2, bool clockwise = false)
{
    GeoRing ring{{lon1, lat1}, {lon2, lat1}, {lon2, lat2}, {lon1, lat2}};
    if (clockwise)
        std::reverse(ring.begin(), ring.end());
    return ring;
}

}  // namespace

class TestGeodesicMeasure final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Geodesic edges bow a little off the parallels; on these quadrangles, up to a square
    // kilometre, the bows to north and south leave the area within 0.01 m² of the closed form.
    void outlines_data()
    {
        QTest::addColumn<ParcelGeometry>("geometry");
        QTest::addColumn<double>("area");
        QTest::addColumn<double>("perimeter");

        const double lon = 32.85, lat = 39.91, d = 0.001;
        QTest::addRow("quadrangle") << ParcelGeometry{{{quadrangle(lon, lat, lon + d, lat + d)}}}
                                    << quadrangleArea(lon, lat, lon + d, lat + d)
                                    << quadranglePerimeter(lon, lat, lon + d, lat + d);
        QTest::addRow("clockwise")
            << ParcelGeometry{{{quadrangle(lon, lat, lon + d, lat + d, true)}}}
            << quadrangleArea(lon, lat, lon + d, lat + d)
            << quadranglePerimeter(lon, lat, lon + d, lat + d);
        const double h = d / 4;
        QTest::addRow("with a hole")
            << ParcelGeometry{{{quadrangle(lon, lat, lon + d, lat + d),
                                {quadrangle(lon + h, lat + h, lon + 2 * h, lat + 2 * h, true)}}}}
            << quadrangleArea(lon, lat, lon + d, lat + d) -
                   quadrangleArea(lon + h, lat + h, lon + 2 * h, lat + 2 * h)
            << quadranglePerimeter(lon, lat, lon + d, lat + d) +
                   quadranglePerimeter(lon + h, lat + h, lon + 2 * h, lat + 2 * h);
        QTest::addRow("multipolygon")
            << ParcelGeometry{{{quadrangle(lon, lat, lon + d, lat + d)},
                               {quadrangle(lon + 2 * d, lat, lon + 3 * d, lat + 2 * d)}}}
            << quadrangleArea(lon, lat, lon + d, lat + d) +
                   quadrangleArea(lon + 2 * d, lat, lon + 3 * d, lat + 2 * d)
            << quadranglePerimeter(lon, lat, lon + d, lat + d) +
                   quadranglePerimeter(lon + 2 * d, lat, lon + 3 * d, lat + 2 * d);
        QTest::addRow("a large field in the east")
            << ParcelGeometry{{{quadrangle(44.0, 39.5, 44.01, 39.51)}}}
            << quadrangleArea(44.0, 39.5, 44.01, 39.51)
            << quadranglePerimeter(44.0, 39.5, 44.01, 39.51);
    }
    void outlines()
    {
        QFETCH(ParcelGeometry, geometry);
        QFETCH(double, area);
        QFETCH(double, perimeter);
        const GeodesicMeasure measure = GeodesicMeasure::of(geometry);
        QVERIFY2(std::abs(measure.area - area) <= 0.01,
                 qPrintable(QString::number(measure.area, 'f', 4) + QStringLiteral(" ≠ ") +
                            QString::number(area, 'f', 4)));
        QVERIFY2(std::abs(measure.perimeter - perimeter) <= 0.001,
                 qPrintable(QString::number(measure.perimeter, 'f', 4) + QStringLiteral(" ≠ ") +
                            QString::number(perimeter, 'f', 4)));
    }

    void centroid_data()
    {
        QTest::addColumn<ParcelGeometry>("geometry");
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("lat");
        const double u = 0.001;
        QTest::addRow("square") << ParcelGeometry{{{quadrangle(32, 39, 32 + 4 * u, 39 + 4 * u)}}}
                                << 32 + 2 * u << 39 + 2 * u;
        // 16 squares less the one in the corner: (16 · 2 - 1 · 0.5) / 15 = 2.1 along each axis.
        QTest::addRow("hole in a corner")
            << ParcelGeometry{{{quadrangle(32, 39, 32 + 4 * u, 39 + 4 * u),
                                {quadrangle(32, 39, 32 + u, 39 + u, true)}}}}
            << 32 + 2.1 * u << 39 + 2.1 * u;
        // Areas 1 and 3: (1 · 0.5 + 3 · 3.5) / 4 = 2.75 along the longitude.
        QTest::addRow("two parts")
            << ParcelGeometry{{{quadrangle(32, 39, 32 + u, 39 + u)},
                               {quadrangle(32 + 2 * u, 39, 32 + 5 * u, 39 + u)}}}
            << 32 + 2.75 * u << 39 + 0.5 * u;
        QTest::addRow("no area: the mean of the corners")
            << ParcelGeometry{{{GeoRing{{32, 39}, {32 + 2 * u, 39}, {32 + 4 * u, 39}}}}}
            << 32 + 2 * u << 39.0;
    }
    void centroid()
    {
        QFETCH(ParcelGeometry, geometry);
        QFETCH(double, lon);
        QFETCH(double, lat);
        const GeoPoint centre = geometry.centroid();
        QVERIFY2(std::abs(centre.lon - lon) < 1e-9,
                 qPrintable(QString::number(centre.lon, 'f', 12)));
        QVERIFY2(std::abs(centre.lat - lat) < 1e-9,
                 qPrintable(QString::number(centre.lat, 'f', 12)));
    }

    // Corners are numbered through each outer boundary and on through its holes, polygon by
    // polygon; the survey is in the centroid's zone unless told otherwise.
    void surveyNumbersEveryCorner()
    {
        const ParcelGeometry geometry{
            {{quadrangle(29.0, 40.0, 29.002, 40.002),
              {GeoRing{{29.0005, 40.0005}, {29.0005, 40.001}, {29.001, 40.0005}}}},
             {quadrangle(29.003, 40.0, 29.004, 40.001)}}};
        NationalGrid grid;
        const ParcelSurvey survey = ParcelSurvey::make(geometry, std::nullopt, grid);
        QCOMPARE(survey.zone.centralMeridian(), 30);
        QCOMPARE(survey.automaticZone.centralMeridian(), 30);
        QCOMPARE(survey.corners.size(), std::size_t(11));
        for (std::size_t i = 0; i < survey.corners.size(); ++i) {
            QCOMPARE(survey.corners[i].number, int(i) + 1);
            QCOMPARE(survey.corners[i].hole, i >= 4 && i < 7);
        }
        QCOMPARE(survey.rings.size(), std::size_t(3));
        QCOMPARE(survey.rings[1].firstNumber, 5);
        QCOMPARE(survey.rings[2].firstNumber, 8);
        QVERIFY(survey.rings[1].hole && !survey.rings[2].hole);
        double minY = HUGE_VAL, maxX = -HUGE_VAL;
        for (const SurveyCorner &corner : survey.corners) {
            minY = std::min(minY, corner.grid.y);
            maxX = std::max(maxX, corner.grid.x);
        }
        QCOMPARE(survey.bounds.minY, minY);
        QCOMPARE(survey.bounds.maxX, maxX);

        const ParcelSurvey west =
            ParcelSurvey::make(geometry, TmZone::fromCentralMeridian(27), grid);
        QCOMPARE(west.zone.centralMeridian(), 27);
        QCOMPARE(west.automaticZone.centralMeridian(), 30);
        // Same ground, other grid: the corners move by hundreds of kilometres, the area stays.
        QVERIFY(west.corners[0].grid.y - survey.corners[0].grid.y > 200000);
        QCOMPARE(west.measure.area, survey.measure.area);
    }
};

QTEST_APPLESS_MAIN(TestGeodesicMeasure)
#include "tst_geodesicmeasure.moc"
