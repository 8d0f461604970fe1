/*
 * Walks a parcel's polygons to list its boundaries, count corners and find a centre; rings() fixes
 * the order, outer boundary then holes, that corner numbering follows.
 */
#include "parcelgeometry.h"

#include <cmath>

std::vector<const GeoRing *> ParcelGeometry::rings() const
{
    std::vector<const GeoRing *> result;
    for (const GeoPolygon &polygon : polygons) {
        result.push_back(&polygon.outer);
        for (const GeoRing &hole : polygon.holes) result.push_back(&hole);
    }
    return result;
}

std::size_t ParcelGeometry::cornerCount() const
{
    std::size_t count = 0;
    for (const GeoRing *ring : rings()) count += ring->size();
    return count;
}

GeoPoint ParcelGeometry::centroid() const
{
    // Relative to the first corner, so that the products stay small and exact enough.
    const std::vector<const GeoRing *> all = rings();
    // No rings, or an empty first ring, give the default point (0, 0).
    if (all.empty() || all.front()->empty())
        return {};
    const GeoPoint origin = all.front()->front();
    double area = 0, sumX = 0, sumY = 0, meanX = 0, meanY = 0;
    std::size_t count = 0;
    for (const GeoPolygon &polygon : polygons) {
        for (std::size_t r = 0; r <= polygon.holes.size(); ++r) {
            const GeoRing &ring = r == 0 ? polygon.outer : polygon.holes[r - 1];
            // Holes take away, whichever way round either boundary runs.
            double ringArea = 0, ringX = 0, ringY = 0;
            for (std::size_t i = 0; i < ring.size(); ++i) {
                const GeoPoint &a = ring[i];
                const GeoPoint &b = ring[(i + 1) % ring.size()];
                const double ax = a.lon - origin.lon, ay = a.lat - origin.lat;
                const double bx = b.lon - origin.lon, by = b.lat - origin.lat;
                // Shoelace term: twice the signed area of the triangle from the origin to a and b.
                const double cross = ax * by - bx * ay;
                ringArea += cross;
                ringX += (ax + bx) * cross;
                ringY += (ay + by) * cross;
                meanX += ax;
                meanY += ay;
                ++count;
            }
            // Outer rings count positive and holes negative, whatever the winding: a clockwise
            // hole has negative ringArea, so sign is 1 and it still subtracts.
            const double sign = (ringArea >= 0) == (r == 0) ? 1.0 : -1.0;
            area += sign * ringArea;
            sumX += sign * ringX;
            sumY += sign * ringY;
        }
    }
    if (count == 0)
        return origin;
    // Zero area, as from collinear corners, falls back to the mean of all corners.
    if (std::abs(area) <= 0)
        return {origin.lon + meanX / double(count), origin.lat + meanY / double(count)};
    // The sums hold doubled areas, so 3 × area is the usual 6 × area divisor.
    return {origin.lon + sumX / (3 * area), origin.lat + sumY / (3 * area)};
}
