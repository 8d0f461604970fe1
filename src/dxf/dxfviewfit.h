// Fits the stored view of a drawing (header extents and limits, the active VPORT entry, the
// VIEWPORT entities) to given bounds. Each scan edits the line list in place and leaves a
// file without the structures it looks for unchanged.
#pragma once

#include "dxflines.h"
#include "geotransform.h"

#include <vector>

// Rewrites the points after every "$EXTMIN", "$EXTMAX", "$LIMMIN" and "$LIMMAX", then inserts
// the missing ones just before the "0" / "ENDSEC" that closes the HEADER section. A HEADER
// that another "0" / "SECTION" follows before its own ENDSEC gets nothing inserted.
void updateHeaderExtents(std::vector<DxfLine> &lines, const DxfBounds &bounds);

// Rewrites view centre (12, 22) and height (40) of every VPORT table entry named "*Active",
// within the first 200 lines of the entry.
void updateActiveVport(std::vector<DxfLine> &lines, const DxfBounds &bounds);

// Rewrites view centre (12, 22) and height (45) of every VIEWPORT entity.
void updateViewports(std::vector<DxfLine> &lines, const DxfBounds &bounds);

// The view that the VPORT entry and the VIEWPORT entities get for the bounds.
struct DxfView
{
    double centreX = 0, centreY = 0, height = 1;
    [[nodiscard]] static DxfView of(const DxfBounds &bounds);
};
