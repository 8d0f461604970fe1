/*
 * Reads a GeoJSON geometry object into a ParcelGeometry and gives nothing for the whole outline as
 * soon as any part is unusable. readGeometry picks Polygon or MultiPolygon by "type" and uses one
 * Reader for all of it, so the corner count adds up across every ring of every polygon against
 * cornerLimit. Each ring is read position by position with readPosition, must be closed, and is
 * kept without its repeated last position.
 */
#include "parcelfeature.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace {

std::optional<GeoPoint> readPosition(const QJsonValue &value)
{
    const QJsonArray position = value.toArray();
    // Elements after the first two, such as a height, are ignored; a missing or non-number
    // longitude or latitude rejects the position.
    if (position.size() < 2 || !position.at(0).isDouble() || !position.at(1).isDouble())
        return std::nullopt;
    const GeoPoint point{position.at(0).toDouble(), position.at(1).toDouble()};
    // The comparisons are negated so that NaN, for which every comparison is false, is rejected
    // too.
    if (!(std::abs(point.lon) <= 180) || !(std::abs(point.lat) <= 90))
        return std::nullopt;
    return point;
}

struct Reader
{
    std::size_t corners = 0;

    std::optional<GeoRing> ring(const QJsonValue &value)
    {
        const QJsonArray positions = value.toArray();
        // Four positions is the least a closed ring can have: three corners plus the first one
        // repeated.
        if (positions.size() < 4)
            return std::nullopt;
        GeoRing ring;
        ring.reserve(std::size_t(positions.size()));
        for (const QJsonValue &position : positions) {
            const std::optional<GeoPoint> point = readPosition(position);
            if (!point)
                return std::nullopt;
            ring.push_back(*point);
        }
        if (ring.front() != ring.back())
            return std::nullopt;
        ring.pop_back();
        // Counted after the closing position is dropped, so a five-position square adds 4; the
        // running total spans all rings read by this Reader.
        corners += ring.size();
        if (corners > ParcelFeature::cornerLimit)
            return std::nullopt;
        return ring;
    }

    std::optional<GeoPolygon> polygon(const QJsonValue &value)
    {
        const QJsonArray rings = value.toArray();
        if (rings.isEmpty())
            return std::nullopt;
        GeoPolygon polygon;
        for (qsizetype i = 0; i < rings.size(); ++i) {
            std::optional<GeoRing> read = ring(rings.at(i));
            if (!read)
                return std::nullopt;
            // The first ring is the outer boundary and every later ring is a hole.
            if (i == 0)
                polygon.outer = std::move(*read);
            else
                polygon.holes.push_back(std::move(*read));
        }
        return polygon;
    }
};

}  // namespace

std::optional<ParcelGeometry> ParcelFeature::readGeometry(const QJsonValue &value)
{
    const QJsonObject geometry = value.toObject();
    const QString type = geometry.value(QLatin1String("type")).toString();
    const QJsonValue coordinates = geometry.value(QLatin1String("coordinates"));
    if (!coordinates.isArray())
        return std::nullopt;
    Reader reader;
    ParcelGeometry result;
    if (type == u"Polygon") {
        std::optional<GeoPolygon> polygon = reader.polygon(coordinates);
        if (!polygon)
            return std::nullopt;
        result.polygons.push_back(std::move(*polygon));
    } else if (type == u"MultiPolygon") {
        const QJsonArray polygons = coordinates.toArray();
        // A MultiPolygon with no polygons counts as no outline rather than an empty one.
        if (polygons.isEmpty())
            return std::nullopt;
        for (const QJsonValue &value : polygons) {
            std::optional<GeoPolygon> polygon = reader.polygon(value);
            if (!polygon)
                return std::nullopt;
            result.polygons.push_back(std::move(*polygon));
        }
    } else {
        return std::nullopt;
    }
    return result;
}
