// Decides from a drawing's extent whether it is drawn in geographic degrees and, if so,
// sets up an equirectangular projection into metres around the extent's centre.
#pragma once

#include <optional>

struct DxfBounds
{
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

struct GeoTransform
{
    bool projected = false;
    std::optional<double> originLon, originLat, metresPerDegreeLon, metresPerDegreeLat;
    // The extent in output units: metres around the origin when projected, else as measured,
    // all 0 when nothing was measured.
    DxfBounds bounds;

    // Smallest and largest of one axis are both present or both absent.
    [[nodiscard]] static GeoTransform fromExtent(std::optional<double> minX,
                                                 std::optional<double> maxX,
                                                 std::optional<double> minY,
                                                 std::optional<double> maxY);

    // x' = (x - originLon) * metresPerDegreeLon; only meaningful when projected.
    [[nodiscard]] double projectX(double x) const { return (x - *originLon) * *metresPerDegreeLon; }
    [[nodiscard]] double projectY(double y) const { return (y - *originLat) * *metresPerDegreeLat; }
};
