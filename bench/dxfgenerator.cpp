/*
 * Builds one DXF file as a single string, section by section: HEADER, TABLES, BLOCKS, ENTITIES,
 * OBJECTS, then EOF. Writer holds the growing text, the line ending and a running handle counter,
 * so each entity or table that asks for a handle gets the next one in writing order. Random is the
 * only other shared state: blocks() draws from it first, then each parcel, so for a given seed
 * every draw, and with it the whole file, comes out the same. Parcels repeat until the text
 * reaches the target size.
 */
#include "dxfgenerator.h"

#include <charconv>
#include <cstdint>
#include <iterator>

namespace {

class Writer final
{
public:
    // The string_view points at a string literal, so it stays valid for the Writer's whole life.
    explicit Writer(bool crlf) : m_eol(crlf ? "\r\n" : "\n") {}

    void pair(int code, std::string_view value)
    {
        // Codes written here are at most three digits, so the eight characters leave room to
        // spare.
        char digits[8];
        const auto end = std::to_chars(digits, digits + sizeof digits, code).ptr;
        // Group codes right-aligned to three places, as most writers do.
        for (auto width = end - digits; width < 3; ++width) text += ' ';
        text.append(digits, end);
        text += m_eol;
        text += value;
        text += m_eol;
    }
    // to_chars with no format writes the shortest text that reads back as the same double: 1.0
    // becomes "1" and 32.6 becomes "32.6".
    void pair(int code, double value)
    {
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        pair(code, std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    // Writes X, Y and Z under code, code + 10 and code + 20, so 10 gives 10/20/30 and 11 gives
    // 11/21/31. By default Z is the text "nan", the kind of elevation the repair has to fix.
    void point(int code, double x, double y, bool nanZ = true)
    {
        pair(code, x);
        pair(code + 10, y);
        if (nanZ)
            pair(code + 20, "nan");
        else
            pair(code + 20, 0.0);
    }

    // The pairs every entity of an R2000 file starts with: type, handle, subclass markers,
    // paper space, layer.
    void entity(std::string_view type, std::string_view layer, std::string_view subclass,
                bool paperSpace = false)
    {
        pair(0, type);
        handle();
        pair(100, "AcDbEntity");
        if (paperSpace)
            pair(67, "1");
        pair(8, layer);
        if (!subclass.empty())
            pair(100, subclass);
    }
    void tableEntry(std::string_view type, std::string_view subclass)
    {
        pair(0, type);
        handle();
        pair(100, "AcDbSymbolTableRecord");
        pair(100, subclass);
    }
    void table(std::string_view name, int entries)
    {
        pair(0, "TABLE");
        pair(2, name);
        handle();
        pair(100, "AcDbSymbolTable");
        pair(70, static_cast<double>(entries));
    }
    // Handles are hex, start at 30 and go up by one per call, so no two are the same. The OBJECTS
    // dictionary's fixed "C" is below 30 and cannot clash with them.
    void handle()
    {
        char digits[20];
        const auto end = std::to_chars(digits, digits + sizeof digits, m_nextHandle++, 16).ptr;
        pair(5, std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }

    std::string text;

private:
    std::string_view m_eol;
    std::uint64_t m_nextHandle = 0x30;
};

// Deterministic, so that every run measures the same file.
class Random final
{
public:
    // The + 1 turns seed 0 into state 1, since a zero state would stay zero through every shift
    // and xor.
    explicit Random(unsigned seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    double uniform()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        // The shift leaves 53 bits, which a double holds exactly, and dividing by 2 to the 53rd
        // keeps the result in [0, 1).
        return static_cast<double>(m_state >> 11) / 9007199254740992.0;
    }
    // Truncation of uniform() * n gives 0 to n - 1; below(9) gives 0 to 8.
    int below(int n) { return static_cast<int>(uniform() * n); }

private:
    std::uint64_t m_state;
};

// All coordinates fall inside this square of degrees: 32.60 to 33.05 east, 39.70 to 40.15 north.
constexpr double westLon = 32.60;
constexpr double southLat = 39.70;
constexpr double span = 0.45;

void header(Writer &w)
{
    w.pair(0, "SECTION");
    w.pair(2, "HEADER");
    w.pair(9, "$ACADVER");
    w.pair(1, "AC1015");
    w.pair(9, "$INSBASE");
    w.point(10, 0.0, 0.0);
    w.pair(9, "$EXTMIN");
    w.point(10, westLon, southLat);
    w.pair(9, "$EXTMAX");
    w.point(10, westLon + span, southLat + span);
    w.pair(9, "$DWGCODEPAGE");
    w.pair(3, "ANSI_1254");
    w.pair(0, "ENDSEC");
}

void tables(Writer &w)
{
    w.pair(0, "SECTION");
    w.pair(2, "TABLES");
    w.table("VPORT", 1);
    w.tableEntry("VPORT", "AcDbViewportTableRecord");
    w.pair(2, "*Active");
    w.pair(70, "0");
    w.pair(10, 0.0);
    w.pair(20, 0.0);
    w.pair(11, 1.0);
    w.pair(21, 1.0);
    // The view centre is the middle of the extents: 32.825, 39.925.
    w.pair(12, westLon + span / 2);
    w.pair(22, southLat + span / 2);
    w.pair(13, 0.0);
    w.pair(23, 0.0);
    w.pair(14, 1.0);
    w.pair(24, 1.0);
    w.pair(15, 0.0);
    w.pair(25, 0.0);
    w.pair(16, 0.0);
    w.pair(26, 0.0);
    w.pair(36, 1.0);
    w.pair(17, 0.0);
    w.pair(27, 0.0);
    w.pair(37, "nan");
    w.pair(40, span * 1.1);
    w.pair(41, 1.5);
    w.pair(42, 50.0);
    w.pair(43, 0.0);
    w.pair(44, 0.0);
    w.pair(50, 0.0);
    w.pair(51, 0.0);
    w.pair(71, "0");
    w.pair(72, "100");
    w.pair(0, "ENDTAB");

    w.table("LTYPE", 1);
    w.tableEntry("LTYPE", "AcDbLinetypeTableRecord");
    w.pair(2, "CONTINUOUS");
    w.pair(70, "0");
    w.pair(3, "Solid line");
    w.pair(72, "65");
    w.pair(73, "0");
    w.pair(40, 0.0);
    w.pair(0, "ENDTAB");

    // Layer names in UTF-8, as the registry writes them.
    static constexpr const char *layers[] = {"0",
                                             "PARSEL",
                                             "YAPI",
                                             "YAZI_ADA_PARSEL",
                                             "N\xC3\x9CKTA",
                                             "\xC5\x9E"
                                             "ER\xC4\xB0T"};
    // The count comes from the array, so the 70 value always matches the six entries written
    // below.
    w.table("LAYER", static_cast<int>(std::size(layers)));
    for (const char *name : layers) {
        w.tableEntry("LAYER", "AcDbLayerTableRecord");
        w.pair(2, name);
        w.pair(70, "0");
        w.pair(62, "7");
        w.pair(6, "CONTINUOUS");
    }
    w.pair(0, "ENDTAB");

    // Three entries, matching the three names in the loop and the three blocks written in
    // blocks().
    w.table("BLOCK_RECORD", 3);
    for (const char *name : {"*Model_Space", "*Paper_Space", "NOKTA"}) {
        w.tableEntry("BLOCK_RECORD", "AcDbBlockTableRecord");
        w.pair(2, name);
    }
    w.pair(0, "ENDTAB");
    w.pair(0, "ENDSEC");
}

void block(Writer &w, std::string_view name, bool paperSpace)
{
    w.entity("BLOCK", "0", "AcDbBlockBegin", paperSpace);
    w.pair(2, name);
    w.pair(70, "0");
    w.point(10, 0.0, 0.0);
    w.pair(3, name);
    w.pair(1, "");
}

void endBlock(Writer &w, bool paperSpace)
{
    w.entity("ENDBLK", "0", "AcDbBlockEnd", paperSpace);
}

void blocks(Writer &w, Random &random)
{
    w.pair(0, "SECTION");
    w.pair(2, "BLOCKS");
    block(w, "*Model_Space", false);
    endBlock(w, false);
    block(w, "*Paper_Space", true);
    endBlock(w, true);
    // A survey mark drawn in place, as the registry's blocks are.
    block(w, "NOKTA", false);
    // These two draws come before any parcel's, so changing how many draws blocks() makes shifts
    // the values of every parcel after it.
    const double x = westLon + random.uniform() * span;
    const double y = southLat + random.uniform() * span;
    w.entity("CIRCLE", "0", "AcDbCircle");
    w.point(10, x, y);
    w.pair(40, 0.00001);
    w.entity("LINE", "0", "AcDbLine");
    w.point(10, x - 0.00001, y);
    w.point(11, x + 0.00001, y);
    endBlock(w, false);
    w.pair(0, "ENDSEC");
}

void parcel(Writer &w, Random &random, int number)
{
    const double x = westLon + random.uniform() * span;
    const double y = southLat + random.uniform() * span;
    // Between 4 and 12 corners; the side lies between 0.0002 and 0.001 degrees.
    const int corners = 4 + random.below(9);
    const double size = 0.0002 + random.uniform() * 0.0008;

    // Parcels 3, 7, 11 and so on, one in four, become an old-style POLYLINE with VERTEX entities
    // and a SEQEND; the others become LWPOLYLINE.
    if (number % 4 == 3) {
        w.entity("POLYLINE", "PARSEL", "AcDb2dPolyline");
        w.pair(66, "1");
        // The polyline's own base point carries a 0 elevation; only its vertices carry "nan".
        w.point(10, 0.0, 0.0, false);
        w.pair(70, "1");
        for (int i = 0; i < corners; ++i) {
            w.entity("VERTEX", "PARSEL", "AcDbVertex");
            w.pair(100, "AcDb2dVertex");
            // Corners are scattered at random inside the square, not placed in order around it.
            w.point(10, x + size * random.uniform(), y + size * random.uniform());
        }
        w.entity("SEQEND", "PARSEL", "");
    } else {
        w.entity("LWPOLYLINE", "PARSEL", "AcDbPolyline");
        w.pair(90, static_cast<double>(corners));
        w.pair(70, "1");
        for (int i = 0; i < corners; ++i) {
            // LWPOLYLINE corners are bare 10/20 pairs, with no elevation at all.
            w.pair(10, x + size * random.uniform());
            w.pair(20, y + size * random.uniform());
        }
    }

    w.entity("TEXT", "YAZI_ADA_PARSEL", "AcDbText");
    w.point(10, x + size / 2, y + size / 2);
    w.pair(40, 0.00002);
    // Fifty parcels share one block number: parcel 0 is "Ada 100 Parsel 1", parcel 149 is "Ada 102
    // Parsel 50".
    std::string label = "Ada ";
    label += std::to_string(100 + number / 50);
    label += " Parsel ";
    label += std::to_string(number % 50 + 1);
    label += " \xC4\xB0\xC5\x9Fl\xC4\x9F\xC3\xBC\xC3\xA7";
    w.pair(1, label);
    w.pair(100, "AcDbText");

    // Every third parcel gets a POINT and every fifth an INSERT of the NOKTA block, so parcel 0,
    // 15 and 30 get both.
    if (number % 3 == 0) {
        w.entity("POINT", "N\xC3\x9CKTA", "AcDbPoint");
        w.point(10, x, y);
    }
    if (number % 5 == 0) {
        w.entity("INSERT", "N\xC3\x9CKTA", "AcDbBlockReference");
        w.pair(2, "NOKTA");
        w.point(10, x, y);
        w.pair(41, 1.0);
        w.pair(42, 1.0);
        w.pair(43, 1.0);
        w.pair(50, 0.0);
    }
}

void paperSpace(Writer &w)
{
    w.entity("VIEWPORT", "0", "AcDbViewport", true);
    // The sheet's centre, 148.5 by 105, is half its 297 by 210 size; its Z is 0.
    w.point(10, 148.5, 105.0, false);
    w.pair(40, 297.0);
    w.pair(41, 210.0);
    w.pair(68, "1");
    w.pair(69, "1");
    w.pair(12, westLon + span / 2);
    w.pair(22, southLat + span / 2);
    w.pair(45, span);
    w.entity("TEXT", "0", "AcDbText", true);
    w.point(10, 10.0, 10.0);
    w.pair(40, 3.5);
    w.pair(1, "TAPU VE KADASTRO");
    w.pair(100, "AcDbText");
}

}  // namespace

std::string generateLandRegistryDxf(const DxfGeneratorOptions &options)
{
    Writer w(options.crlf);
    // The last parcel runs past the target, so room is reserved for an extra sixteenth: 100 MB
    // reserves 106.25 MB.
    w.text.reserve(options.targetBytes + options.targetBytes / 16);
    Random random(options.seed);
    header(w);
    tables(w);
    blocks(w, random);
    w.pair(0, "SECTION");
    w.pair(2, "ENTITIES");
    paperSpace(w);
    // The size is checked before each parcel, so the file ends just past the target; a target of 0
    // gives no parcels.
    for (int number = 0; w.text.size() < options.targetBytes; ++number) parcel(w, random, number);
    w.pair(0, "ENDSEC");
    w.pair(0, "SECTION");
    w.pair(2, "OBJECTS");
    w.pair(0, "DICTIONARY");
    w.pair(5, "C");
    w.pair(100, "AcDbDictionary");
    w.pair(0, "ENDSEC");
    w.pair(0, "EOF");
    return std::move(w.text);
}
