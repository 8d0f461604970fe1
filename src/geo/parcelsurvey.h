// A parcel's outline as a surveyor reads it: the zone of the national grid it is drawn in,
// every corner numbered with its grid and geographic coordinates, the boundaries in grid
// metres, and the geodesic area and perimeter.
#pragma once

#include "geodesicmeasure.h"
#include "nationalgrid.h"
#include "parcelgeometry.h"
#include "tmzone.h"

#include <cstddef>
#include <optional>
#include <vector>

struct SurveyCorner
{
    // 1, 2, 3, … through the outer boundary, then on through each hole, polygon by polygon.
    int number = 0;
    GeoPoint geo;
    GridPoint grid;
    bool hole = false;
};

struct SurveyRing
{
    std::vector<GridPoint> points;
    bool hole = false;
    // The number of the ring's first corner.
    int firstNumber = 1;
};

struct GridBounds
{
    double minY = 0, minX = 0, maxY = 0, maxX = 0;

    [[nodiscard]] double width() const { return maxY - minY; }
    [[nodiscard]] double height() const { return maxX - minX; }
};

struct ParcelSurvey
{
    // The zone of the outline's centroid, and the one the coordinates are in.
    TmZone automaticZone = TmZone::forLongitude(0);
    TmZone zone = TmZone::forLongitude(0);
    GeoPoint centroid;
    std::vector<SurveyRing> rings;
    std::vector<SurveyCorner> corners;
    GridBounds bounds;
    GeodesicMeasure measure;

    // In `zone` when given, else in the centroid's zone. Raises ProjectionError.
    [[nodiscard]] static ParcelSurvey make(const ParcelGeometry &geometry,
                                           std::optional<TmZone> zone, NationalGrid &grid);
};
