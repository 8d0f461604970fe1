/*
 * Turns an optional measured extent into a GeoTransform: a missing side gives the all-zero
 * default, an extent that is not small-area degrees passes through as it is, and a geographic one
 * is projected into metres around its centre.
 */
#include "geotransform.h"

#include <cmath>

GeoTransform GeoTransform::fromExtent(std::optional<double> minX, std::optional<double> maxX,
                                      std::optional<double> minY, std::optional<double> maxY)
{
    GeoTransform transform;
    if (!minX || !maxX || !minY || !maxY)
        return transform;

    // Geographic only if the extent lies inside the longitude and latitude ranges and spans less
    // than one degree on each axis; e.g. x from 29.0 to 29.5 qualifies, x from 500 to 900 does
    // not.
    const bool geographic = *minX >= -180 && *maxX <= 180 && *minY >= -90 && *maxY <= 90 &&
                            *maxX - *minX < 1 && *maxY - *minY < 1;
    if (!geographic) {
        transform.bounds = {*minX, *minY, *maxX, *maxY};
        return transform;
    }

    // The order of every operation below shows in the sixth decimal of the output.
    const double lat = (*minY + *maxY) / 2;
    const double lon = (*minX + *maxX) / 2;
    constexpr double pi = 3.141592653589793;
    const double c1 = std::cos(lat * pi / 180);
    const double c2 = std::cos(2 * lat * pi / 180);
    const double c3 = std::cos(3 * lat * pi / 180);
    const double c4 = std::cos(4 * lat * pi / 180);
    // At latitude 0 every cosine is 1, which gives 110574.275 metres per degree of latitude and
    // 111319.34 per degree of longitude.
    const double perDegreeLat = (111132.92 - c2 * 559.82) + c4 * 1.175;
    const double perDegreeLon = c1 * 111412.84 - c3 * 93.5;

    transform.projected = true;
    transform.originLon = lon;
    transform.originLat = lat;
    transform.metresPerDegreeLon = perDegreeLon;
    transform.metresPerDegreeLat = perDegreeLat;
    transform.bounds = {(*minX - lon) * perDegreeLon, (*minY - lat) * perDegreeLat,
                        (*maxX - lon) * perDegreeLon, (*maxY - lat) * perDegreeLat};
    return transform;
}
