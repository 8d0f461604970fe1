// Longitude and latitude to the national grid's Y (easting) and X (northing), through PROJ.
// The registry's coordinates are taken as ITRF96 / TUREF geographic (EPSG:5252), the datum of
// the cadastre, so each zone is PROJ's plain Transverse Mercator conversion of that datum.
// One object holds one PROJ context: use it from one thread at a time.
#pragma once

#include "parcelgeometry.h"
#include "tmzone.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

// Easting and northing in metres. The Turkish survey convention calls them Y and X.
struct GridPoint
{
    double y = 0;
    double x = 0;
};

// PROJ could not set up or carry out a projection (no proj.db, a point it cannot project).
class ProjectionError final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class NationalGrid final
{
public:
    NationalGrid();
    ~NationalGrid();
    NationalGrid(const NationalGrid &) = delete;
    NationalGrid &operator=(const NationalGrid &) = delete;

    // Raises ProjectionError.
    [[nodiscard]] GridPoint toGrid(const TmZone &zone, const GeoPoint &point);
    [[nodiscard]] std::vector<GridPoint> toGrid(const TmZone &zone, const GeoRing &ring);

    // PROJ's own description of the operation for a zone, for diagnostics and docs.
    [[nodiscard]] std::string definition(const TmZone &zone);

private:
    struct Proj;
    Proj &operationFor(const TmZone &zone);

    struct Context;
    std::unique_ptr<Context> m_context;
};
