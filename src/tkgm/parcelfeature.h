// The parcel query's whole answer: the registry record and, beside it, the parcel's outline
// when the answer carries a usable one. The record is read exactly as without the outline.
#pragma once

#include "parcelrecord.h"

#include <parcelgeometry.h>

#include <QJsonValue>
#include <QMetaType>

#include <optional>

struct ParcelFeature
{
    ParcelRecord record;
    // Absent when the answer has no geometry or one that is not a usable outline.
    std::optional<ParcelGeometry> geometry;

    // The most corners an outline may have before it counts as unusable: far beyond any
    // parcel, well below what would make the views and files crawl.
    static constexpr std::size_t cornerLimit = 100000;

    // A GeoJSON Polygon or MultiPolygon in longitude and latitude, holes included: every ring
    // closed (first position repeated last) with at least three corners, every position at
    // least two finite numbers within ±180 / ±90 (a third, the height, is ignored). Anything
    // else gives nothing.
    [[nodiscard]] static std::optional<ParcelGeometry> readGeometry(const QJsonValue &geometry);
};

Q_DECLARE_METATYPE(ParcelGeometry)
Q_DECLARE_METATYPE(ParcelFeature)
