/*
 * Maps longitudes and meridians to the seven 3° zones from 27° to 45° east; each TmZone is made
 * here with a meridian in that series, which keeps epsg() between 5253 and 5259.
 */
#include "tmzone.h"

#include <algorithm>
#include <cmath>

TmZone TmZone::forLongitude(double lon)
{
    // Strips start 1.5° west of each central meridian: 28.5° gives floor(3.0 / 3) = 1, so index 1,
    // TM30.
    const double strip = std::floor((lon - (firstMeridian - 1.5)) / 3.0);
    const int last = (lastMeridian - firstMeridian) / 3;
    // NaN compares false everywhere and lands in the first zone.
    const int index = strip >= last ? last : strip >= 0 ? int(strip) : 0;
    return TmZone(firstMeridian + 3 * index);
}

std::optional<TmZone> TmZone::fromCentralMeridian(int meridian)
{
    if (meridian < firstMeridian || meridian > lastMeridian || (meridian - firstMeridian) % 3 != 0)
        return std::nullopt;
    return TmZone(meridian);
}

std::vector<TmZone> TmZone::all()
{
    std::vector<TmZone> zones;
    for (int meridian = firstMeridian; meridian <= lastMeridian; meridian += 3)
        zones.push_back(TmZone(meridian));
    return zones;
}

std::string TmZone::name() const
{
    return "TM" + std::to_string(m_meridian);
}

std::string TmZone::longName() const
{
    return "ITRF96 / TUREF " + name() + " (EPSG:" + std::to_string(epsg()) + ")";
}

std::vector<TmZone> TmZone::withNeighbours() const
{
    std::vector<TmZone> zones;
    // TM27 has no western neighbour and TM45 no eastern one, so the list holds two or three zones.
    for (int meridian = m_meridian - 3; meridian <= m_meridian + 3; meridian += 3) {
        if (const auto zone = fromCentralMeridian(meridian))
            zones.push_back(*zone);
    }
    return zones;
}

bool TmZone::covers(double lon) const
{
    return lon >= m_meridian - 1.5 && lon < m_meridian + 1.5;
}
