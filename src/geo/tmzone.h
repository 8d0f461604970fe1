// The national grid's zones: ITRF96 / TUREF Transverse Mercator, 3 degrees wide, central
// meridians 27° to 45° east (EPSG 5253 to 5259), scale 1 on the central meridian, false
// easting 500 000 m.
#pragma once

#include <optional>
#include <string>
#include <vector>

class TmZone final
{
public:
    static constexpr int firstMeridian = 27;
    static constexpr int lastMeridian = 45;

    // The zone whose strip holds the longitude: central meridian ± 1.5°, a border belonging to
    // the zone east of it (28.5° is TM30). Longitudes west or east of the country's zones
    // take the outermost zone.
    [[nodiscard]] static TmZone forLongitude(double lon);
    // 27, 30, … 45; nothing for any other number.
    [[nodiscard]] static std::optional<TmZone> fromCentralMeridian(int meridian);
    [[nodiscard]] static std::vector<TmZone> all();

    [[nodiscard]] int centralMeridian() const { return m_meridian; }
    // 5253 for TM27 … 5259 for TM45.
    [[nodiscard]] int epsg() const { return 5253 + (m_meridian - firstMeridian) / 3; }
    // "TM30"
    [[nodiscard]] std::string name() const;
    // "ITRF96 / TUREF TM30 (EPSG:5254)"
    [[nodiscard]] std::string longName() const;
    // This zone and the zones next to it, west to east.
    [[nodiscard]] std::vector<TmZone> withNeighbours() const;
    // Whether the longitude lies in this zone's own strip.
    [[nodiscard]] bool covers(double lon) const;

    friend bool operator==(const TmZone &, const TmZone &) = default;

private:
    explicit TmZone(int meridian) : m_meridian(meridian) {}
    int m_meridian;
};
