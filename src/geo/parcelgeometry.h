// A parcel's outline as the land registry gives it: one or more polygons in longitude and
// latitude (degrees), each an outer boundary and any number of holes.
#pragma once

#include <cstddef>
#include <vector>

struct GeoPoint
{
    double lon = 0;
    double lat = 0;

    friend bool operator==(const GeoPoint &, const GeoPoint &) = default;
};

// The corners of one boundary in their order; the closing corner is not repeated.
using GeoRing = std::vector<GeoPoint>;

struct GeoPolygon
{
    GeoRing outer;
    std::vector<GeoRing> holes;

    friend bool operator==(const GeoPolygon &, const GeoPolygon &) = default;
};

struct ParcelGeometry
{
    std::vector<GeoPolygon> polygons;

    // Every boundary in corner-numbering order: each polygon's outer boundary, then its holes.
    [[nodiscard]] std::vector<const GeoRing *> rings() const;
    [[nodiscard]] std::size_t cornerCount() const;
    // The area-weighted centre of the outline, taken in the plane of longitude and latitude
    // (a parcel is small enough for that); the mean of the corners when the area is zero.
    [[nodiscard]] GeoPoint centroid() const;

    friend bool operator==(const ParcelGeometry &, const ParcelGeometry &) = default;
};
