// Repairs DXF files as the land registry serves them: NaN elevations become 0.0, plan
// coordinates are rewritten in one number format (projected into local metres when the
// drawing is in degrees), and the header extents and viewports are fitted to the drawing.
#pragma once

#include "geotransform.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct DxfRepairResult
{
    std::string bytes;
    std::int64_t nanFixed = 0;
    std::int64_t coordsTransformed = 0;
    GeoTransform transform;
};

class DxfRepairer final
{
public:
    using ByteSink = std::function<void(std::string_view)>;

    // Every byte sequence gives a result; nothing throws except running out of memory.
    [[nodiscard]] static DxfRepairResult repair(std::string_view bytes);

    // The same repair, handing the repaired bytes to `sink` in pieces of about a megabyte as
    // they are made instead of collecting them in `bytes`, which stays empty: a large file
    // goes to disk without a second copy in memory. An exception from the sink ends the
    // repair and reaches the caller.
    [[nodiscard]] static DxfRepairResult repair(std::string_view bytes, const ByteSink &sink);
};
