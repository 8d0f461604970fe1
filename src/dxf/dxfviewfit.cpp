/*
 * Fits the stored view of a DXF line list to given bounds by editing it in place: the header
 * extent and limit points, the centre and height of "*Active" VPORT entries, and those of VIEWPORT
 * entities. Each scan walks the list two lines at a time as code/value pairs and skips pairs whose
 * code line gives no group code. Rewritten values are formatDxfNumber text that replaces only
 * value lines, so pairing is kept. DxfView::of derives the single centre and height that both view
 * scans write. Only updateHeaderExtents adds lines, as whole pairs placed before the HEADER's
 * closing pair.
 */
#include "dxfviewfit.h"

#include "dxfnumber.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

bool hasCode(const DxfLine &line, int code)
{
    const std::optional<int> actual = groupCodeOf(line);
    return actual && *actual == code;
}

DxfLine numberLine(double value)
{
    return DxfLine::owning(formatDxfNumber(value));
}

// Index of the "0" line of the pair that closes the HEADER section. A HEADER that another
// section follows before any ENDSEC is not closed at all: inserting at a later ENDSEC would
// put header variables into that section.
std::optional<std::size_t> headerEnd(const std::vector<DxfLine> &lines)
{
    // Set by each 0/SECTION pair and consumed by the next 2 pair, which names that section.
    bool sectionNameExpected = false;
    bool inHeader = false;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        const std::optional<int> code = groupCodeOf(lines[i]);
        if (!code)
            continue;
        const std::string_view value = trimDxf(lines[i + 1]);
        if (*code == 0 && value == "SECTION") {
            if (inHeader)
                return std::nullopt;
            sectionNameExpected = true;
        } else if (*code == 0 && value == "ENDSEC" && inHeader) {
            return i;
        } else if (*code == 2 && sectionNameExpected) {
            if (value == "HEADER")
                inHeader = true;
            sectionNameExpected = false;
        }
    }
    return std::nullopt;
}

}  // namespace

DxfView DxfView::of(const DxfBounds &bounds)
{
    DxfView view;
    // The centre is the midpoint, and the height is 1.2 times the larger span but at least 1. For
    // example, x 0..100 and y 0..50 give centre (50, 25) and height 120, while a single point
    // gives height 1.
    view.centreX = (bounds.minX + bounds.maxX) / 2;
    view.centreY = (bounds.minY + bounds.maxY) / 2;
    view.height =
        std::max(1.0, 1.2 * std::max(bounds.maxX - bounds.minX, bounds.maxY - bounds.minY));
    return view;
}

void updateHeaderExtents(std::vector<DxfLine> &lines, const DxfBounds &bounds)
{
    static constexpr std::array<std::string_view, 4> names = {"$EXTMIN", "$EXTMAX", "$LIMMIN",
                                                              "$LIMMAX"};
    std::array<bool, 4> found = {};
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        if (!hasCode(lines[i], 9))
            continue;
        const auto name = std::find(names.begin(), names.end(), trimDxf(lines[i + 1]));
        if (name == names.end())
            continue;
        const auto index = name - names.begin();
        // A name counts as found even when no 10 or 20 follows it, so such a variable is neither
        // rewritten nor inserted.
        found[index] = true;
        const bool isMin = index == 0 || index == 2;
        const double x = isMin ? bounds.minX : bounds.maxX;
        const double y = isMin ? bounds.minY : bounds.maxY;
        // Only the next four pairs are examined (j up to i + 8). A 0 or 9 code ends the variable
        // early, so the point of the following variable is left alone.
        for (std::size_t j = i + 2; j + 1 < lines.size() && j < i + 10; j += 2) {
            const std::optional<int> code = groupCodeOf(lines[j]);
            if (code && (*code == 0 || *code == 9))
                break;
            if (code && *code == 10)
                lines[j + 1] = numberLine(x);
            else if (code && *code == 20)
                lines[j + 1] = numberLine(y);
        }
    }
    if (std::all_of(found.begin(), found.end(), [](bool f) { return f; }))
        return;
    const std::optional<std::size_t> at = headerEnd(lines);
    if (!at)
        return;

    // Each missing name adds a 9 name pair plus 10 and 20 pairs, and a 30 pair of 0.0 for the two
    // EXT names only. The names keep the order of the names array.
    std::vector<DxfLine> inserted;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (found[index])
            continue;
        const bool isMin = index == 0 || index == 2;
        inserted.insert(inserted.end(),
                        {"9", names[index], "10", numberLine(isMin ? bounds.minX : bounds.maxX),
                         "20", numberLine(isMin ? bounds.minY : bounds.maxY)});
        if (index < 2)
            inserted.insert(inserted.end(), {"30", "0.0"});
    }
    // Inserting at the index of the closing 0 line keeps the ENDSEC pair last and adds an even
    // number of lines, so every later pair keeps its code/value alignment.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*at), inserted.begin(),
                 inserted.end());
}

void updateActiveVport(std::vector<DxfLine> &lines, const DxfBounds &bounds)
{
    const DxfView view = DxfView::of(bounds);
    const auto patch = [&](std::size_t start) {
        // Covers at most 200 lines (100 pairs) from the entry's own 0/VPORT line and stops at the
        // next 0 pair after it.
        for (std::size_t j = start; j + 1 < lines.size() && j < start + 200; j += 2) {
            const std::optional<int> code = groupCodeOf(lines[j]);
            if (!code)
                continue;
            if (*code == 0 && j != start)
                break;
            if (*code == 12)
                lines[j + 1] = numberLine(view.centreX);
            else if (*code == 22)
                lines[j + 1] = numberLine(view.centreY);
            else if (*code == 40)
                lines[j + 1] = numberLine(view.height);
        }
    };

    bool inVportTable = false;
    bool inEntry = false;
    std::size_t entryStart = 0;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        const std::optional<int> code = groupCodeOf(lines[i]);
        if (!code)
            continue;
        const std::string_view value = trimDxf(lines[i + 1]);
        if (*code == 0 && value == "TABLE") {
            // A table counts as the VPORT table only when the pair right after 0/TABLE is 2/VPORT.
            inVportTable = i + 3 < lines.size() && hasCode(lines[i + 2], 2) &&
                           trimDxf(lines[i + 3]) == "VPORT";
        } else if (*code == 0 && value == "ENDTAB") {
            inEntry = false;
            inVportTable = false;
        } else if (*code == 0 && value == "VPORT" && inVportTable) {
            entryStart = i;
            inEntry = true;
        } else if (*code == 2 && value == "*Active" && inEntry) {
            // Patching restarts from the entry's 0 line, so a centre or height written before the
            // name is rewritten too. Clearing inEntry stops a later 2 pair in the same entry from
            // patching again.
            patch(entryStart);
            inEntry = false;
        }
    }
}

void updateViewports(std::vector<DxfLine> &lines, const DxfBounds &bounds)
{
    const DxfView view = DxfView::of(bounds);
    // Unlike the VPORT patch this has no line limit: it covers everything from the VIEWPORT's 0
    // line up to the next 0 pair.
    const auto patch = [&](std::size_t begin, std::size_t end) {
        for (std::size_t j = begin; j + 1 < end; j += 2) {
            const std::optional<int> code = groupCodeOf(lines[j]);
            if (!code)
                continue;
            if (*code == 12)
                lines[j + 1] = numberLine(view.centreX);
            else if (*code == 22)
                lines[j + 1] = numberLine(view.centreY);
            else if (*code == 45)
                lines[j + 1] = numberLine(view.height);
        }
    };

    std::optional<std::size_t> open;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        if (!hasCode(lines[i], 0))
            continue;
        // Any 0 pair closes the open VIEWPORT range, whatever entity it starts.
        if (open) {
            patch(*open, i);
            open.reset();
        }
        if (trimDxf(lines[i + 1]) == "VIEWPORT")
            open = i;
    }
    // A VIEWPORT that is the last entity runs to the end of the list.
    if (open)
        patch(*open, lines.size());
}
