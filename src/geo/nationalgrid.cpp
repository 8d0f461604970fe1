/*
 * Projects longitude and latitude into a zone's grid through PROJ, building each zone's operation
 * once on first use and keeping it in its slot of the shared context. The context also holds
 * PROJ's first log message, which the logger callback captures and fail() puts into the
 * ProjectionError text. Both toGrid and definition get their operation through operationFor.
 */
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
    // One slot per zone, indexed by EPSG code less 5253: TM27 is slot 0, TM45 slot 6.
    std::array<Proj, 7> zones;
    // PROJ's first message since the operation began ("Cannot find proj.db"), which says
    // more than its error code or the messages that follow from it.
    std::string lastMessage;

    ~Context()
    {
        // The operations are destroyed first, then the context they were made in.
        for (Proj &zone : zones) {
            if (zone.operation)
                proj_destroy(zone.operation);
        }
        proj_context_destroy(context);
    }
};

namespace {

[[noreturn]] void fail(PJ_CONTEXT *context, const std::string &lastMessage, const std::string &what)
{
    const int error = proj_context_errno(context);
    std::string text = "PROJ: " + what;
    if (!lastMessage.empty()) {
        text += ": " + lastMessage;
    } else if (error != 0) {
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
    proj_log_level(m_context->context, PJ_LOG_ERROR);
    // The Context is passed as the callback's data, so the lambda writes into this object's
    // lastMessage, keeping only the first message until it is cleared.
    proj_log_func(m_context->context, m_context.get(), [](void *data, int, const char *message) {
        std::string &last = static_cast<Context *>(data)->lastMessage;
        if (!last.empty() || !message)
            return;
        last = message;
        // "proj_create: Cannot find proj.db": the function's name is of no use to the user.
        if (const std::size_t colon = last.find(": ");
            colon != std::string::npos && last.compare(0, 5, "proj_") == 0)
            last.erase(0, colon + 2);
    });
}

NationalGrid::~NationalGrid() = default;

NationalGrid::Proj &NationalGrid::operationFor(const TmZone &zone)
{
    Proj &slot = m_context->zones[std::size_t(zone.epsg() - 5253)];
    if (slot.operation)
        return slot;
    PJ_CONTEXT *context = m_context->context;
    const std::string target = "EPSG:" + std::to_string(zone.epsg());
    // Cleared so that a message left by an earlier setup is not reported for this one.
    m_context->lastMessage.clear();
    PJ *operation = proj_create_crs_to_crs(context, "EPSG:5252", target.c_str(), nullptr);
    if (!operation)
        fail(context, m_context->lastMessage, "EPSG:5252 → " + target);
    // Longitude first in, easting first out, whatever axis order the EPSG definitions give.
    PJ *normalised = proj_normalize_for_visualization(context, operation);
    // The unnormalised operation is freed whether or not normalising succeeded.
    proj_destroy(operation);
    if (!normalised)
        fail(context, m_context->lastMessage, "EPSG:5252 → " + target);
    slot.operation = normalised;
    return slot;
}

GridPoint NationalGrid::toGrid(const TmZone &zone, const GeoPoint &point)
{
    PJ *operation = operationFor(zone).operation;
    // Reset first so that an error code read after the call belongs to this point.
    proj_errno_reset(operation);
    const PJ_COORD projected =
        proj_trans(operation, PJ_FWD, proj_coord(point.lon, point.lat, 0, 0));
    // A point PROJ cannot project shows as non-finite coordinates; the operation's error code,
    // when set, says why.
    if (!std::isfinite(projected.xy.x) || !std::isfinite(projected.xy.y)) {
        const int error = proj_errno(operation);
        throw ProjectionError(
            std::string("PROJ: ") + zone.name() + ": " +
            (error ? proj_context_errno_string(m_context->context, error) : "no result"));
    }
    return {projected.xy.x, projected.xy.y};
}

std::vector<GridPoint> NationalGrid::toGrid(const TmZone &zone, const GeoRing &ring)
{
    std::vector<GridPoint> points;
    points.reserve(ring.size());
    // The first point that fails raises, and nothing of the ring is returned.
    for (const GeoPoint &point : ring) points.push_back(toGrid(zone, point));
    return points;
}

std::string NationalGrid::definition(const TmZone &zone)
{
    PJ *operation = operationFor(zone).operation;
    const char *text = proj_as_proj_string(m_context->context, operation, PJ_PROJ_5, nullptr);
    // An empty string when PROJ gives no text for the operation.
    return text ? text : std::string();
}
