// Area and boundary length of an outline on the GRS 80 ellipsoid (the datum of ITRF96 /
// TUREF), by PROJ's geodesic routines: independent of any map projection.
#pragma once

#include "parcelgeometry.h"

struct GeodesicMeasure
{
    // Square metres: outer boundaries less holes, summed over the polygons.
    double area = 0;
    // Metres: every boundary, holes included, as the parcel's borders run.
    double perimeter = 0;

    [[nodiscard]] static GeodesicMeasure of(const ParcelGeometry &geometry);
};
