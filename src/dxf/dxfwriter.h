// Writes a new drawing as an ASCII DXF R2000 file: layers, closed or open polylines and
// single-line texts in model space, with the header's extents, limits and units (metres) and
// the active viewport fitted to the drawing. Every number goes through formatDxfNumber.
#pragma once

#include "geotransform.h"

#include <string>
#include <vector>

struct DxfPoint
{
    double x = 0;
    double y = 0;
};

enum class DxfTextAlign {
    Left,
    Centre,
};

class DxfWriter final
{
public:
    // ACI colour numbers; names must be valid layer names (letters, digits, - and _).
    void addLayer(std::string name, int colour);
    // An LWPOLYLINE; `closed` joins the last point to the first.
    void addPolyline(std::string layer, std::vector<DxfPoint> points, bool closed);
    // A TEXT whose baseline starts at (Left) or is centred on (Centre) the point. UTF-8, written
    // in the drawing's code page, Windows-1254 (Turkish); characters it lacks as \U+XXXX.
    void addText(std::string layer, DxfPoint at, double height, std::string text,
                 DxfTextAlign align = DxfTextAlign::Left);

    // The drawing's extent: every polyline point and text insertion point; all 0 when empty.
    [[nodiscard]] DxfBounds bounds() const;
    // The whole file, CR LF line ends.
    [[nodiscard]] std::string write() const;

private:
    struct Layer
    {
        std::string name;
        int colour;
    };
    struct Polyline
    {
        std::string layer;
        std::vector<DxfPoint> points;
        bool closed;
    };
    struct Text
    {
        std::string layer;
        DxfPoint at;
        double height;
        std::string text;
        DxfTextAlign align;
    };
    std::vector<Layer> m_layers;
    std::vector<Polyline> m_polylines;
    std::vector<Text> m_texts;
};
