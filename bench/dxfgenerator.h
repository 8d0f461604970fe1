// Writes a DXF file shaped like the land registry's parcel files: geographic coordinates,
// "nan" elevations, a VPORT table, a block, parcels as LWPOLYLINE and POLYLINE, labels,
// points and inserts, and a paper-space sheet with a VIEWPORT.
#pragma once

#include <cstddef>
#include <string>

struct DxfGeneratorOptions
{
    std::size_t targetBytes = 100 * 1000 * 1000;
    bool crlf = true;
    unsigned seed = 1;
};

[[nodiscard]] std::string generateLandRegistryDxf(const DxfGeneratorOptions &options);
