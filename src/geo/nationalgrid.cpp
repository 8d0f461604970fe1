#include "nationalgrid.h"

#include <proj.h>

#include <cmath>
#include <string>

struct NationalGrid::Proj
{
    PJ *operation = nullptr;
};

struct NationalGrid::Context
{
    PJ_CONTEXT *context = nullptr;
    std::array<Proj, 7> zones;

    ~Context()
    {
        for (Proj &zone : zones) {
            if (zone.operation)
                proj_destroy(zone.operation);
        }
        proj_context_destroy(context);
    }
};

namespace {

[[noreturn]] void fail(PJ_CONTEXT *context, const std::string &what)
{
    const int error = proj_context_errno(context);
    std::string text = "PROJ: " + what;
    if (error != 0) {
        text += ": ";
        text += proj_context_errno_string(context, error);
    }
    throw ProjectionError(text);
}

}  // namespace

NationalGrid::NationalGrid() : m_context(std::make_unique<Context>())
{
    m_context->context = proj_context_create();
    if (!m_context->context)
        throw ProjectionError("PROJ: no context");
    // Failures are raised with PROJ's message; nothing goes to standard error.
    proj_log_level(m_context->context, PJ_LOG_NONE);
}

NationalGrid::~NationalGrid() = default;

NationalGrid::Proj &NationalGrid::operationFor(const TmZone &zone)
{
    Proj &slot = m_context->zones[std::size_t(zone.epsg() - 5253)];
    if (slot.operation)
        return slot;
    PJ_CONTEXT *context = m_context->context;
    const std::string target = "EPSG:" + std::to_string(zone.epsg());
    PJ *operation = proj_create_crs_to_crs(context, "EPSG:5252", target.c_str(), nullptr);
    if (!operation)
        fail(context, "EPSG:5252 → " + target);
    // Longitude first in, easting first out, whatever axis order the EPSG definitions give.
    PJ *normalised = proj_normalize_for_visualization(context, operation);
    proj_destroy(operation);
    if (!normalised)
        fail(context, "EPSG:5252 → " + target);
    slot.operation = normalised;
    return slot;
}

GridPoint NationalGrid::toGrid(const TmZone &zone, const GeoPoint &point)
{
    PJ *operation = operationFor(zone).operation;
    proj_errno_reset(operation);
    const PJ_COORD projected =
        proj_trans(operation, PJ_FWD, proj_coord(point.lon, point.lat, 0, 0));
    if (!std::isfinite(projected.xy.x) || !std::isfinite(projected.xy.y)) {
        const int error = proj_errno(operation);
        throw ProjectionError(std::string("PROJ: ") + zone.name() + ": " +
                              (error ? proj_context_errno_string(m_context->context, error)
                                     : "no result"));
    }
    return {projected.xy.x, projected.xy.y};
}

std::vector<GridPoint> NationalGrid::toGrid(const TmZone &zone, const GeoRing &ring)
{
    std::vector<GridPoint> points;
    points.reserve(ring.size());
    for (const GeoPoint &point : ring) points.push_back(toGrid(zone, point));
    return points;
}

std::string NationalGrid::definition(const TmZone &zone)
{
    PJ *operation = operationFor(zone).operation;
    const char *text = proj_as_proj_string(m_context->context, operation, PJ_PROJ_5, nullptr);
    return text ? text : std::string();
}
