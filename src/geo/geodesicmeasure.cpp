#include "geodesicmeasure.h"

#include <geodesic.h>

#include <cmath>

namespace {

struct RingMeasure
{
    double area = 0;
    double perimeter = 0;
};

RingMeasure measure(const geod_geodesic &ellipsoid, const GeoRing &ring)
{
    geod_polygon polygon;
    geod_polygon_init(&polygon, 0);
    for (const GeoPoint &point : ring)
        geod_polygon_addpoint(&ellipsoid, &polygon, point.lat, point.lon);
    RingMeasure result;
    // Signed, so that a boundary running clockwise gives its own area negated rather than the
    // rest of the earth's; either way round counts as positive here.
    geod_polygon_compute(&ellipsoid, &polygon, 0, 1, &result.area, &result.perimeter);
    result.area = std::abs(result.area);
    return result;
}

}  // namespace

GeodesicMeasure GeodesicMeasure::of(const ParcelGeometry &geometry)
{
    geod_geodesic grs80;
    geod_init(&grs80, 6378137.0, 1 / 298.257222101);
    GeodesicMeasure total;
    for (const GeoPolygon &polygon : geometry.polygons) {
        const RingMeasure outer = measure(grs80, polygon.outer);
        total.area += outer.area;
        total.perimeter += outer.perimeter;
        for (const GeoRing &hole : polygon.holes) {
            const RingMeasure inner = measure(grs80, hole);
            total.area -= inner.area;
            total.perimeter += inner.perimeter;
        }
    }
    return total;
}
