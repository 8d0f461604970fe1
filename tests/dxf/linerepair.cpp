/*
 * Repairs a text DXF file in two passes over its line list. The first pass walks code/value pairs
 * with a DxfContext, collecting the smallest and largest finite X and Y values met in drawing
 * content and counting Z values written as NaN; GeoTransform::fromExtent turns those extents into
 * the transform. The second pass starts a fresh context and copies every line, writing 0.0 for
 * each NaN Z and rewriting each parseable drawing X or Y through formatDxfNumber, projected when
 * the transform says so. The header, active viewport and viewports then get the transform's bounds
 * before the lines are joined.
 */
#include "linerepair.h"

#include "dxfcontext.h"
#include "dxflines.h"
#include "dxfnumber.h"
#include "dxfviewfit.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// X is codes 10 to 18, Y 20 to 28, Z 30 to 37; both passes use these same tests.
bool isXCode(int code)
{
    return code >= 10 && code <= 18;
}
bool isYCode(int code)
{
    return code >= 20 && code <= 28;
}
bool isZCode(int code)
{
    return code >= 30 && code <= 37;
}

}  // namespace

DxfRepairResult repairLineByLine(std::string_view bytes)
{
    const std::vector<DxfLine> lines = readDxfLines(bytes);

    DxfContext context;
    std::int64_t nanCount = 0;
    std::optional<double> minX, maxX, minY, maxY;
    // i + 1 < size stops before an unpaired last line.
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        const std::optional<int> code = groupCodeOf(lines[i]);
        if (!code)
            continue;
        context.update(*code, lines[i + 1]);
        if (context.inDrawing() && (isXCode(*code) || isYCode(*code))) {
            const std::optional<double> value = parseDxfNumber(lines[i + 1]);
            // Non-finite and unparseable values never widen the extent; the first finite value
            // sets both ends.
            if (value && std::isfinite(*value)) {
                auto &low = isXCode(*code) ? minX : minY;
                auto &high = isXCode(*code) ? maxX : maxY;
                low = low ? std::min(*low, *value) : *value;
                high = high ? std::max(*high, *value) : *value;
            }
        }
        // NaN Z values are counted in any section, not only in drawing content.
        if (isZCode(*code) && isNanText(lines[i + 1]))
            ++nanCount;
    }

    DxfRepairResult result;
    result.transform = GeoTransform::fromExtent(minX, maxX, minY, maxY);
    const GeoTransform &transform = result.transform;

    std::vector<DxfLine> output;
    output.reserve(lines.size());
    // Reset so the second pass sees the same context, pair by pair, as the first.
    context = DxfContext();
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        output.push_back(lines[i]);
        // An odd last line is copied alone.
        if (i + 1 == lines.size())
            break;
        const std::optional<int> code = groupCodeOf(lines[i]);
        const DxfLine &valueLine = lines[i + 1];
        if (!code) {
            output.push_back(valueLine);
            continue;
        }
        context.update(*code, valueLine);
        if (*code == 0) {
            output.push_back(valueLine);
        } else if (isZCode(*code) && isNanText(valueLine)) {
            output.push_back("0.0");
        } else if (context.inDrawing() && (isXCode(*code) || isYCode(*code))) {
            const std::optional<double> value = parseDxfNumber(valueLine);
            // A coordinate that doesn't parse is kept as written and not counted.
            if (!value) {
                output.push_back(valueLine);
                continue;
            }
            double w = *value;
            if (transform.projected)
                w = isXCode(*code) ? transform.projectX(w) : transform.projectY(w);
            // Each parsed coordinate is rewritten in the writer's number format even when nothing
            // is projected, and counted.
            output.push_back(DxfLine::owning(formatDxfNumber(w)));
            ++result.coordsTransformed;
        } else {
            output.push_back(valueLine);
        }
    }

    updateHeaderExtents(output, transform.bounds);
    updateActiveVport(output, transform.bounds);
    updateViewports(output, transform.bounds);

    result.bytes = writeDxfLines(output);
    result.nanFixed = nanCount;
    return result;
}
