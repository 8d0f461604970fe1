/*
 * Builds an ASCII DXF drawing from the layers, polylines and texts that DxfWriter collects, as CR
 * LF separated group code and value lines. write() lays out the symbol tables, the model and paper
 * space blocks, the entities and the layout objects in order into one Output. Each record that
 * needs a handle draws a fresh hex one from that Output, while structural records use the fixed
 * handles 1 to 10 declared at the top of write(). The header is built last into a second Output,
 * because its $HANDSEED must name the first handle the body left unused, and is then put in front
 * of the body.
 */
#include "dxfwriter.h"

#include "dxfnumber.h"
#include "dxfviewfit.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <tuple>

namespace {

// Collects group code / value pairs and hands out handles.
class Output
{
public:
    // Each pair is two lines, the group code and then the value, each ended by CR LF; e.g. pair(0,
    // "EOF") appends "0\r\nEOF\r\n".
    void pair(int code, std::string_view value)
    {
        m_text += std::to_string(code);
        m_text += "\r\n";
        m_text += value;
        m_text += "\r\n";
    }
    void pair(int code, int value) { pair(code, std::to_string(value)); }
    void number(int code, double value) { pair(code, formatDxfNumber(value)); }
    // Writes x under code, y under code + 10 and a z of 0 under code + 20, so point(10, p) gives
    // groups 10, 20 and 30, and point(11, p) gives 11, 21 and 31.
    void point(int code, DxfPoint at)
    {
        number(code, at.x);
        number(code + 10, at.y);
        number(code + 20, 0.0);
    }

    // Returns the counter in upper-case hex and then advances it; the first call returns "20",
    // since the counter starts at 0x20, above the fixed handles 1 to 10 that write() uses.
    [[nodiscard]] std::string handle() { return hex(m_next++); }
    // The handle that the next handle() call would return, without using it; write() reads it only
    // after the whole body is built, so it lies above every handle given out.
    [[nodiscard]] std::string seed() const { return hex(m_next); }
    // Moves the collected text out, so call it once, after the last pair has been written.
    [[nodiscard]] std::string take() { return std::move(m_text); }

    // Upper-case hex with no prefix or padding, e.g. 47 gives "2F"; 20 chars hold the 16 digits of
    // any 64-bit value plus the terminator.
    static std::string hex(std::uint64_t value)
    {
        char buffer[20];
        std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(value));
        return buffer;
    }

private:
    std::string m_text;
    std::uint64_t m_next = 0x20;
};

// Windows-1254 (Turkish), the drawing's code page: the code point of each byte from 0x80 on,
// 0 where the byte is unused.
constexpr std::uint16_t cp1254High[128] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0,      0,      0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0,      0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3,
    0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB,
    0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x011E, 0x00D1, 0x00D2, 0x00D3,
    0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0130, 0x015E, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x011F, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0131, 0x015F, 0x00FF,
};

// UTF-8 to the drawing's text: Windows-1254 bytes, \U+XXXX for characters that code page
// lacks, control characters and malformed bytes dropped.
std::string dxfText(std::string_view utf8)
{
    std::string result;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::uint32_t code = 0;
        std::size_t length = 1;
        // The lead byte fixes the sequence length and its payload bits: 0xxxxxxx is one byte,
        // 110xxxxx two, 1110xxxx three and 11110xxx four.
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            code = lead & 0x1F;
            length = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            code = lead & 0x0F;
            length = 3;
        } else if ((lead & 0xF8) == 0xF0) {
            code = lead & 0x07;
            length = 4;
        } else {
            // A stray continuation byte (10xxxxxx) or a lead of the form 11111xxx is skipped on
            // its own.
            ++i;
            continue;
        }
        // A sequence counts only if it fits in the input and every following byte has the form
        // 10xxxxxx; each one adds six bits, e.g. lead 0xC2 then 0x80 gives (0x02 << 6) | 0x00 =
        // 0x80.
        bool valid = i + length <= utf8.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // On failure only the lead byte is consumed, so the bytes after it are read again as leads
        // of their own; e.g. a two-byte lead followed by 'A' drops the lead and keeps 'A'.
        i += valid ? length : 1;
        // Characters below 0x20 and DEL are dropped, which also keeps CR and LF out of the
        // single-line group value.
        if (!valid || code < 0x20 || code == 0x7F)
            continue;
        if (code < 0x80) {
            result += char(code);
            continue;
        }
        // Characters from 0x80 up are looked up by searching the table for the code point, and the
        // byte is 0x80 plus the index where it sits; the 0 in unused slots never matches, because
        // code is at least 0x80 here.
        const auto byte = std::find(std::begin(cp1254High), std::end(cp1254High), code);
        if (byte != std::end(cp1254High)) {
            result += char(0x80 + (byte - std::begin(cp1254High)));
        } else if (code <= 0xFFFF) {
            char buffer[12];
            std::snprintf(buffer, sizeof buffer, "\\U+%04X", unsigned(code));
            result += buffer;
        }
    }
    return result;
}

// Extents go through point() and so carry a z of 0, while the limits are written as 2D with groups
// 10 and 20 only; handleSeed must come from the finished body.
void header(Output &out, const DxfBounds &bounds, const std::string &handleSeed)
{
    out.pair(0, "SECTION");
    out.pair(2, "HEADER");
    out.pair(9, "$ACADVER");
    out.pair(1, "AC1015");
    out.pair(9, "$DWGCODEPAGE");
    out.pair(3, "ANSI_1254");
    out.pair(9, "$INSBASE");
    out.point(10, {0, 0});
    out.pair(9, "$EXTMIN");
    out.point(10, {bounds.minX, bounds.minY});
    out.pair(9, "$EXTMAX");
    out.point(10, {bounds.maxX, bounds.maxY});
    out.pair(9, "$LIMMIN");
    out.number(10, bounds.minX);
    out.number(20, bounds.minY);
    out.pair(9, "$LIMMAX");
    out.number(10, bounds.maxX);
    out.number(20, bounds.maxY);
    // Decimal lengths shown to the millimetre; drawing units and measurement in metres.
    out.pair(9, "$LUNITS");
    out.pair(70, 2);
    out.pair(9, "$LUPREC");
    out.pair(70, 3);
    out.pair(9, "$MEASUREMENT");
    out.pair(70, 1);
    out.pair(9, "$INSUNITS");
    out.pair(70, 6);
    out.pair(9, "$HANDSEED");
    out.pair(5, handleSeed);
    out.pair(0, "ENDSEC");
}

// Opens a symbol table with its fixed handle, owner "0" and the entry count that the caller
// passes, which has to match the number of records written before ENDTAB.
void tableStart(Output &out, std::string_view name, const std::string &handle, int entries)
{
    out.pair(0, "TABLE");
    out.pair(2, name);
    out.pair(5, handle);
    out.pair(330, "0");
    out.pair(100, "AcDbSymbolTable");
    out.pair(70, entries);
}

// Writes the start shared by table records: type, own handle, the owning table's handle under 330,
// then the generic and the specific subclass markers.
void entryStart(Output &out, std::string_view type, const std::string &handle,
                const std::string &table, std::string_view subclass)
{
    out.pair(0, type);
    out.pair(5, handle);
    out.pair(330, table);
    out.pair(100, "AcDbSymbolTableRecord");
    out.pair(100, subclass);
}

}  // namespace

void DxfWriter::addLayer(std::string name, int colour)
{
    // Layers are written after the built-in layer "0", in the order they were added.
    m_layers.push_back({std::move(name), colour});
}

void DxfWriter::addPolyline(std::string layer, std::vector<DxfPoint> points, bool closed)
{
    m_polylines.push_back({std::move(layer), std::move(points), closed});
}

void DxfWriter::addText(std::string layer, DxfPoint at, double height, std::string text,
                        DxfTextAlign align)
{
    // The text is kept as UTF-8 and converted to the code page only in write().
    m_texts.push_back({std::move(layer), at, height, std::move(text), align});
}

// The first point seeds all four sides, so a single point at (3, 4) gives min and max both at (3,
// 4), and each later point widens them; texts add only their insertion point, not their size, and
// with no points the default DxfBounds is returned.
DxfBounds DxfWriter::bounds() const
{
    DxfBounds bounds;
    bool first = true;
    const auto add = [&](const DxfPoint &p) {
        if (first) {
            bounds = {p.x, p.y, p.x, p.y};
            first = false;
            return;
        }
        bounds.minX = std::min(bounds.minX, p.x);
        bounds.minY = std::min(bounds.minY, p.y);
        bounds.maxX = std::max(bounds.maxX, p.x);
        bounds.maxY = std::max(bounds.maxY, p.y);
    };
    for (const Polyline &polyline : m_polylines) {
        for (const DxfPoint &p : polyline.points) add(p);
    }
    for (const Text &text : m_texts) add(text.at);
    return bounds;
}

std::string DxfWriter::write() const
{
    // Handles are fixed for the structure, then counted on for layers and entities.
    const std::string vportTable = "1", ltypeTable = "2", layerTable = "3", styleTable = "4",
                      viewTable = "5", ucsTable = "6", appidTable = "7", dimstyleTable = "8",
                      blockRecordTable = "9", modelRecord = "A", paperRecord = "B",
                      rootDictionary = "C", groupDictionary = "D", layoutDictionary = "E",
                      modelLayout = "F", paperLayout = "10";
    Output body;
    // This one extent feeds the viewport's view, the header's extents and limits, and the 14 and
    // 15 extents of both layouts.
    const DxfBounds extent = bounds();
    const DxfView view = DxfView::of(extent);

    body.pair(0, "SECTION");
    body.pair(2, "CLASSES");
    body.pair(0, "ENDSEC");
    body.pair(0, "SECTION");
    body.pair(2, "TABLES");

    tableStart(body, "VPORT", vportTable, 1);
    // Counted handles follow writing order: with two user layers the VPORT record gets 20, the
    // line types 21 to 23, the layers 24 to 26, the style 27, APPID 28, DIMSTYLE 29, the block
    // begin and end records 2A to 2D, and entities start at 2E.
    entryStart(body, "VPORT", body.handle(), vportTable, "AcDbViewportTableRecord");
    body.pair(2, "*Active");
    body.pair(70, 0);
    body.number(10, 0.0);
    body.number(20, 0.0);
    body.number(11, 1.0);
    body.number(21, 1.0);
    // The view centre (12, 22) and height (40) come from DxfView::of for the extent.
    body.number(12, view.centreX);
    body.number(22, view.centreY);
    body.number(40, view.height);
    body.number(41, 1.6);
    body.pair(0, "ENDTAB");

    tableStart(body, "LTYPE", ltypeTable, 3);
    // Three line types, all written without dash elements (73 = 0, length 0); only Continuous gets
    // a description text.
    for (const char *name : {"ByBlock", "ByLayer", "Continuous"}) {
        entryStart(body, "LTYPE", body.handle(), ltypeTable, "AcDbLinetypeTableRecord");
        body.pair(2, name);
        body.pair(70, 0);
        body.pair(3, std::string_view(name) == "Continuous" ? "Solid line" : "");
        body.pair(72, 65);
        body.pair(73, 0);
        body.number(40, 0.0);
    }
    body.pair(0, "ENDTAB");

    tableStart(body, "LAYER", layerTable, int(m_layers.size()) + 1);
    // Layer "0" with colour 7 always comes first, which is why the table count above is
    // m_layers.size() + 1.
    std::vector<Layer> layers{{"0", 7}};
    layers.insert(layers.end(), m_layers.begin(), m_layers.end());
    for (const Layer &layer : layers) {
        entryStart(body, "LAYER", body.handle(), layerTable, "AcDbLayerTableRecord");
        body.pair(2, layer.name);
        body.pair(70, 0);
        body.pair(62, layer.colour);
        // Every layer uses Continuous, which the LTYPE table above defines.
        body.pair(6, "Continuous");
    }
    body.pair(0, "ENDTAB");

    tableStart(body, "STYLE", styleTable, 1);
    entryStart(body, "STYLE", body.handle(), styleTable, "AcDbTextStyleTableRecord");
    body.pair(2, "Standard");
    body.pair(70, 0);
    body.number(40, 0.0);
    body.number(41, 1.0);
    body.number(50, 0.0);
    body.pair(71, 0);
    body.number(42, 2.5);
    body.pair(3, "txt");
    body.pair(4, "");
    body.pair(0, "ENDTAB");

    // VIEW and UCS are written with no records and a count of 0.
    tableStart(body, "VIEW", viewTable, 0);
    body.pair(0, "ENDTAB");
    tableStart(body, "UCS", ucsTable, 0);
    body.pair(0, "ENDTAB");

    tableStart(body, "APPID", appidTable, 1);
    entryStart(body, "APPID", body.handle(), appidTable, "AcDbRegAppTableRecord");
    body.pair(2, "ACAD");
    body.pair(70, 0);
    body.pair(0, "ENDTAB");

    tableStart(body, "DIMSTYLE", dimstyleTable, 1);
    body.pair(100, "AcDbDimStyleTable");
    body.pair(0, "DIMSTYLE");
    // The DIMSTYLE record takes its handle under group 105 instead of 5, so entryStart, which
    // writes 5, is not used for it.
    body.pair(105, body.handle());
    body.pair(330, dimstyleTable);
    body.pair(100, "AcDbSymbolTableRecord");
    body.pair(100, "AcDbDimStyleTableRecord");
    body.pair(2, "Standard");
    body.pair(70, 0);
    body.pair(0, "ENDTAB");

    tableStart(body, "BLOCK_RECORD", blockRecordTable, 2);
    for (const auto &[record, name, layout] :
         {std::tuple{modelRecord, "*Model_Space", modelLayout},
          std::tuple{paperRecord, "*Paper_Space", paperLayout}}) {
        // The block records use the fixed handles A and B, because the BLOCKS section, every
        // entity and both layouts refer back to them; each names its layout under 340.
        entryStart(body, "BLOCK_RECORD", record, blockRecordTable, "AcDbBlockTableRecord");
        body.pair(2, name);
        body.pair(340, layout);
    }
    body.pair(0, "ENDTAB");
    body.pair(0, "ENDSEC");

    body.pair(0, "SECTION");
    body.pair(2, "BLOCKS");
    // Each space gets an empty BLOCK and ENDBLK pair on layer "0", owned by its block record; only
    // the paper space pair carries 67 = 1.
    for (const auto &[record, name, paper] : {std::tuple{modelRecord, "*Model_Space", false},
                                              std::tuple{paperRecord, "*Paper_Space", true}}) {
        body.pair(0, "BLOCK");
        body.pair(5, body.handle());
        body.pair(330, record);
        body.pair(100, "AcDbEntity");
        if (paper)
            body.pair(67, 1);
        body.pair(8, "0");
        body.pair(100, "AcDbBlockBegin");
        body.pair(2, name);
        body.pair(70, 0);
        body.point(10, {0, 0});
        body.pair(3, name);
        body.pair(1, "");
        body.pair(0, "ENDBLK");
        body.pair(5, body.handle());
        body.pair(330, record);
        body.pair(100, "AcDbEntity");
        if (paper)
            body.pair(67, 1);
        body.pair(8, "0");
        body.pair(100, "AcDbBlockEnd");
    }
    body.pair(0, "ENDSEC");

    body.pair(0, "SECTION");
    body.pair(2, "ENTITIES");
    // All polylines come before all texts, each group in the order added, and all of them are
    // owned by the model space record A.
    for (const Polyline &polyline : m_polylines) {
        body.pair(0, "LWPOLYLINE");
        body.pair(5, body.handle());
        body.pair(330, modelRecord);
        body.pair(100, "AcDbEntity");
        body.pair(8, polyline.layer);
        body.pair(100, "AcDbPolyline");
        // 90 is the vertex count and 70 = 1 marks a closed polyline; the vertices are 2D pairs
        // under 10 and 20, with no z.
        body.pair(90, int(polyline.points.size()));
        body.pair(70, polyline.closed ? 1 : 0);
        body.number(43, 0.0);
        for (const DxfPoint &p : polyline.points) {
            body.number(10, p.x);
            body.number(20, p.y);
        }
    }
    for (const Text &text : m_texts) {
        body.pair(0, "TEXT");
        body.pair(5, body.handle());
        body.pair(330, modelRecord);
        body.pair(100, "AcDbEntity");
        body.pair(8, text.layer);
        body.pair(100, "AcDbText");
        body.point(10, text.at);
        body.number(40, text.height);
        body.pair(1, dxfText(text.text));
        // Left writes only the first alignment point; Centre sets horizontal justification 72 = 1
        // and repeats the point as the second alignment point under 11, 21 and 31.
        if (text.align == DxfTextAlign::Centre) {
            body.pair(72, 1);
            body.point(11, text.at);
        }
        // The second AcDbText marker closes the entity after the alignment groups.
        body.pair(100, "AcDbText");
    }
    body.pair(0, "ENDSEC");

    body.pair(0, "SECTION");
    body.pair(2, "OBJECTS");
    // The root dictionary C, owned by "0", lists the group dictionary D and the layout dictionary
    // E; both children point back to C under 330.
    body.pair(0, "DICTIONARY");
    body.pair(5, rootDictionary);
    body.pair(330, "0");
    body.pair(100, "AcDbDictionary");
    body.pair(281, 1);
    body.pair(3, "ACAD_GROUP");
    body.pair(350, groupDictionary);
    body.pair(3, "ACAD_LAYOUT");
    body.pair(350, layoutDictionary);
    body.pair(0, "DICTIONARY");
    body.pair(5, groupDictionary);
    body.pair(330, rootDictionary);
    body.pair(100, "AcDbDictionary");
    body.pair(281, 1);
    body.pair(0, "DICTIONARY");
    body.pair(5, layoutDictionary);
    body.pair(330, rootDictionary);
    body.pair(100, "AcDbDictionary");
    body.pair(281, 1);
    body.pair(3, "Model");
    body.pair(350, modelLayout);
    body.pair(3, "Layout1");
    body.pair(350, paperLayout);
    // Two layouts tie the fixed handles together: Model (F, tab order 0) belongs to block record
    // A, Layout1 (10, tab order 1) to B, each owned by dictionary E.
    for (const auto &[layout, name, record, order] :
         {std::tuple{modelLayout, "Model", modelRecord, 0},
          std::tuple{paperLayout, "Layout1", paperRecord, 1}}) {
        body.pair(0, "LAYOUT");
        body.pair(5, layout);
        body.pair(330, layoutDictionary);
        body.pair(100, "AcDbPlotSettings");
        body.pair(1, "");
        body.pair(4, "");
        body.pair(6, "");
        body.pair(40, "0.0");
        body.pair(41, "0.0");
        body.pair(42, "0.0");
        body.pair(43, "0.0");
        body.pair(44, "0.0");
        body.pair(45, "0.0");
        body.pair(46, "0.0");
        body.pair(47, "0.0");
        body.pair(48, "0.0");
        body.pair(49, "0.0");
        body.pair(140, "0.0");
        body.pair(141, "0.0");
        body.pair(142, "1.0");
        body.pair(143, "1.0");
        // Only the Model layout, the one with order 0, gets flag 1024 on its plot settings.
        body.pair(70, order == 0 ? 1024 : 0);
        body.pair(72, 1);
        body.pair(73, 0);
        body.pair(74, 5);
        body.pair(7, "");
        body.pair(75, 16);
        body.pair(147, "1.0");
        body.pair(148, "0.0");
        body.pair(149, "0.0");
        body.pair(100, "AcDbLayout");
        body.pair(1, name);
        body.pair(70, 1);
        body.pair(71, order);
        body.point(10, {0, 0});
        body.point(11, {420, 297});
        body.point(12, {0, 0});
        // The layout's 14 and 15 groups repeat the drawing extent used in the header, each with z
        // 0.
        body.point(14, {extent.minX, extent.minY});
        body.point(15, {extent.maxX, extent.maxY});
        body.number(146, 0.0);
        body.point(13, {0, 0});
        body.point(16, {1, 0});
        body.point(17, {0, 1});
        body.pair(76, 0);
        body.pair(330, record);
    }
    body.pair(0, "ENDSEC");
    body.pair(0, "EOF");

    // Built after the body, because $HANDSEED is known only once every body handle is given out;
    // the concatenation then places the header first in the file.
    Output head;
    header(head, extent, body.seed());
    return head.take() + body.take();
}
