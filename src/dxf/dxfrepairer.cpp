#include "dxfrepairer.h"

#include "dxfcontext.h"
#include "dxflines.h"
#include "dxfnumber.h"
#include "dxfviewfit.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

// The repair is two streaming passes over the input bytes instead of a line list that is
// edited by five scans. The scans after the rewrite decide only by group codes and by the
// values of 0, 2 and 9 pairs, which the rewrite never changes, so the first pass can take
// every decision in advance and the second writes each output line once, in order, into one
// buffer. The header lines are inserted just before a "0" / "ENDSEC" pair and consist of
// 9, 10, 20 and 30 pairs only, so they shift no pairing and end no VPORT patch early.

namespace {

constexpr bool isXCode(int code)
{
    return code >= 10 && code <= 18;
}
constexpr bool isYCode(int code)
{
    return code >= 20 && code <= 28;
}
constexpr bool isZCode(int code)
{
    return code >= 30 && code <= 37;
}

constexpr std::array<std::string_view, 4> headerNames = {"$EXTMIN", "$EXTMAX", "$LIMMIN",
                                                         "$LIMMAX"};

// A pair without a group code. Codes travel as plain 64-bit integers here: an optional<int>
// built on the stack and read back whole costs a store-forwarding stall on every pair.
constexpr long long noCode = std::numeric_limits<long long>::min();

// Group-code lines are nearly always blanks and a few digits; everything else takes the
// general reading.
long long codeOf(std::string_view line)
{
    const char *p = line.data();
    const char *const end = p + line.size();
    while (p != end && *p == ' ') ++p;
    const char *const digits = p;
    int code = 0;
    while (p != end && static_cast<unsigned char>(*p - '0') < 10 && p - digits < 6)
        code = code * 10 + (*p++ - '0');
    if (p == end && p != digits)
        return code;
    const std::optional<int> general = groupCodeOf(line);
    return general ? *general : noCode;
}

int headerNameIndex(std::string_view valueLine)
{
    const std::string_view name = trimDxf(valueLine);
    if (name.size() != 7 || name[0] != '$')
        return -1;
    const auto found = std::find(headerNames.begin(), headerNames.end(), name);
    return found == headerNames.end() ? -1 : static_cast<int>(found - headerNames.begin());
}

// The lines of the input one at a time, as views; the same split as readDxfLines.
class LineReader final
{
public:
    explicit LineReader(std::string_view bytes) : m_p(bytes.data()), m_end(m_p + bytes.size()) {}

    bool next(std::string_view &line)
    {
        if (m_p == m_end)
            return false;
        const char *const start = m_p;
        const char *p = findTerminator(m_p);
        line = std::string_view(start, static_cast<std::size_t>(p - start));
        if (p != m_end)
            p += (*p == '\r' && p + 1 != m_end && p[1] == '\n') ? 2 : 1;
        m_p = p;
        return true;
    }

private:
    // Eight bytes at a time: a word without a byte below 0x0E holds no CR and no LF.
    const char *findTerminator(const char *p) const
    {
        if constexpr (std::endian::native == std::endian::little) {
            constexpr std::uint64_t ones = 0x0101010101010101;
            constexpr std::uint64_t highs = 0x8080808080808080;
            while (m_end - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                // The lowest flagged byte is the first one below 0x0E; only bytes above it can
                // be flagged falsely.
                const std::uint64_t low = (word - ones * 0x0E) & ~word & highs;
                if (low == 0) {
                    p += 8;
                    continue;
                }
                p += std::countr_zero(low) / 8;
                if (*p == '\r' || *p == '\n')
                    return p;
                ++p;
            }
        }
        while (p != m_end && *p != '\r' && *p != '\n') ++p;
        return p;
    }

    const char *m_p;
    const char *const m_end;
};

// What the first pass learns: the counts, the extent and the decisions of the view scans.
struct Survey
{
    std::int64_t nanCount = 0;
    std::size_t lineCount = 0;
    std::optional<double> minX, maxX, minY, maxY;
    std::size_t coordinateCount = 0;
    std::array<bool, 4> headerNameFound = {};
    std::optional<std::size_t> headerEnd;
    std::vector<std::size_t> activeVportEntries;
};

Survey survey(std::string_view bytes)
{
    Survey s;
    DxfContext context;
    // Finding the end of the HEADER section.
    bool sectionNameExpected = false;
    bool inHeader = false;
    bool headerWalkDone = false;
    // Finding the "*Active" VPORT entries.
    bool tableNamePending = false;
    bool inVportTable = false;
    bool inEntry = false;
    std::size_t entryStart = 0;

    LineReader reader(bytes);
    std::string_view codeLine;
    std::string_view valueLine;
    std::size_t index = 0;
    for (; reader.next(codeLine); index += 2) {
        if (!reader.next(valueLine)) {
            ++index;
            break;
        }
        const long long groupCode = codeOf(codeLine);
        if (tableNamePending) {
            tableNamePending = false;
            inVportTable = groupCode == 2 && trimDxf(valueLine) == "VPORT";
        }
        if (groupCode == noCode)
            continue;
        const int code = static_cast<int>(groupCode);
        context.update(code, valueLine);

        if (code == 0) {
            const std::string_view value = trimDxf(valueLine);
            if (!headerWalkDone) {
                if (value == "SECTION") {
                    // A section that starts inside the HEADER means the HEADER never ends.
                    headerWalkDone = inHeader;
                    sectionNameExpected = true;
                } else if (value == "ENDSEC" && inHeader) {
                    s.headerEnd = index;
                    headerWalkDone = true;
                }
            }
            if (value == "TABLE") {
                tableNamePending = true;
                inVportTable = false;
            } else if (value == "ENDTAB") {
                inEntry = false;
                inVportTable = false;
            } else if (value == "VPORT" && inVportTable) {
                entryStart = index;
                inEntry = true;
            }
        } else if (code == 2) {
            const std::string_view value = trimDxf(valueLine);
            if (sectionNameExpected && !headerWalkDone) {
                inHeader = inHeader || value == "HEADER";
                sectionNameExpected = false;
            }
            if (inEntry && value == "*Active") {
                s.activeVportEntries.push_back(entryStart);
                inEntry = false;
            }
        } else if (code == 9) {
            const int name = headerNameIndex(valueLine);
            if (name >= 0)
                s.headerNameFound[static_cast<std::size_t>(name)] = true;
        } else if ((isXCode(code) || isYCode(code)) && context.inDrawing()) {
            ++s.coordinateCount;
            auto &low = isXCode(code) ? s.minX : s.minY;
            auto &high = isXCode(code) ? s.maxX : s.maxY;
            // Most values lie well inside the extent found so far and cannot change it; an
            // estimate tells them apart without reading them exactly.
            if (low) {
                if (const std::optional<double> estimate = estimateDxfNumber(valueLine)) {
                    const double margin = std::fabs(*estimate) * 0x1p-50;
                    if (*estimate - margin > *low && *estimate + margin < *high)
                        continue;
                }
            }
            const std::optional<double> value = parseDxfNumber(valueLine);
            if (value && std::isfinite(*value)) {
                low = low ? std::min(*low, *value) : *value;
                high = high ? std::max(*high, *value) : *value;
            }
        } else if (isZCode(code) && isNanText(valueLine)) {
            ++s.nanCount;
        }
    }
    s.lineCount = index;
    return s;
}

// An upper bound for the length of a written coordinate, to size the output buffer.
std::size_t numberLengthBound(const DxfBounds &bounds)
{
    const double largest = std::max({std::fabs(bounds.minX), std::fabs(bounds.maxX),
                                     std::fabs(bounds.minY), std::fabs(bounds.maxY)});
    if (largest >= 1e21)
        return 25;
    std::size_t digits = 1;
    for (double limit = 10; limit <= largest && digits < 22; limit *= 10) ++digits;
    return digits + 8;
}

// Builds the output in a buffer small enough to stay in the cache and passes it on when
// full, either to the result string or to the caller's sink.
class OutputWriter final
{
public:
    // A megabyte, or less for a small file.
    OutputWriter(std::size_t inputSize, std::string *whole, const DxfRepairer::ByteSink *sink)
        : m_chunkSize(std::min<std::size_t>(1 << 20, inputSize + 4096)),
          m_buffer(new char[m_chunkSize]),
          m_p(m_buffer.get()),
          m_whole(whole),
          m_sink(sink)
    {
    }

    void line(std::string_view text)
    {
        if (text.size() + 2 > room()) {
            flush();
            if (text.size() + 2 > m_chunkSize) {
                pass(text);
                pass("\r\n");
                return;
            }
        }
        copy(text);
        *m_p++ = '\r';
        *m_p++ = '\n';
    }

    void number(double value)
    {
        if (maxDxfNumberLength + 2 > room())
            flush();
        m_p = writeDxfNumber(m_p, value);
        *m_p++ = '\r';
        *m_p++ = '\n';
    }

    void flush()
    {
        pass(std::string_view(m_buffer.get(), static_cast<std::size_t>(m_p - m_buffer.get())));
        m_p = m_buffer.get();
    }

private:
    // Most lines are a few bytes long, too short to pay for a call to memcpy.
    void copy(std::string_view text)
    {
        const char *source = text.data();
        const std::size_t n = text.size();
        if (n >= 8 && n <= 16) {
            std::uint64_t head, tail;
            std::memcpy(&head, source, 8);
            std::memcpy(&tail, source + n - 8, 8);
            std::memcpy(m_p, &head, 8);
            std::memcpy(m_p + n - 8, &tail, 8);
        } else if (n < 8) {
            for (std::size_t i = 0; i < n; ++i) m_p[i] = source[i];
        } else {
            std::memcpy(m_p, source, n);
        }
        m_p += n;
    }

    std::size_t room() const
    {
        return m_chunkSize - static_cast<std::size_t>(m_p - m_buffer.get());
    }
    void pass(std::string_view bytes)
    {
        if (bytes.empty())
            return;
        if (m_sink)
            (*m_sink)(bytes);
        else
            m_whole->append(bytes);
    }

    const std::size_t m_chunkSize;
    std::unique_ptr<char[]> m_buffer;
    char *m_p;
    std::string *m_whole;
    const DxfRepairer::ByteSink *m_sink;
};

void writeHeaderVariables(OutputWriter &out, const Survey &s, const DxfBounds &bounds)
{
    for (std::size_t index = 0; index < headerNames.size(); ++index) {
        if (s.headerNameFound[index])
            continue;
        const bool isMin = index == 0 || index == 2;
        out.line("9");
        out.line(headerNames[index]);
        out.line("10");
        out.number(isMin ? bounds.minX : bounds.maxX);
        out.line("20");
        out.number(isMin ? bounds.minY : bounds.maxY);
        if (index < 2) {
            out.line("30");
            out.line("0.0");
        }
    }
}

DxfRepairResult repairInto(std::string_view bytes, std::string *whole,
                           const DxfRepairer::ByteSink *sink)
{
    const Survey s = survey(bytes);

    DxfRepairResult result;
    result.transform = GeoTransform::fromExtent(s.minX, s.maxX, s.minY, s.maxY);
    result.nanFixed = s.nanCount;
    const GeoTransform &transform = result.transform;
    const DxfBounds &bounds = transform.bounds;
    const DxfView view = DxfView::of(bounds);
    const bool insertHeader =
        s.headerEnd && !std::all_of(s.headerNameFound.begin(), s.headerNameFound.end(),
                                    [](bool found) { return found; });

    if (whole) {
        whole->reserve(bytes.size() + s.lineCount + s.coordinateCount * numberLengthBound(bounds) +
                       1024);
    }
    OutputWriter out(bytes.size(), whole, sink);
    if (bytes.empty())
        out.line("");

    DxfContext context;
    std::size_t nextVportEntry = 0;
    bool inActiveVport = false;
    std::size_t activeVportEnd = 0;
    bool inViewport = false;
    int headerPairsLeft = 0;
    double headerX = 0;
    double headerY = 0;

    LineReader reader(bytes);
    std::string_view codeLine;
    std::string_view valueLine;
    for (std::size_t index = 0; reader.next(codeLine); index += 2) {
        if (insertHeader && index == *s.headerEnd)
            writeHeaderVariables(out, s, bounds);
        out.line(codeLine);
        if (!reader.next(valueLine))
            break;
        const long long groupCode = codeOf(codeLine);
        if (groupCode == noCode) {
            if (headerPairsLeft > 0)
                --headerPairsLeft;
            out.line(valueLine);
            continue;
        }
        const int code = static_cast<int>(groupCode);
        context.update(code, valueLine);

        // The rewrite: NaN elevations and drawing coordinates.
        bool zeroText = false;
        bool number = false;
        double value = 0;
        if (isZCode(code)) {
            zeroText = isNanText(valueLine);
        } else if ((isXCode(code) || isYCode(code)) && context.inDrawing()) {
            if (const std::optional<double> read = parseDxfNumber(valueLine)) {
                number = true;
                value = *read;
                if (transform.projected)
                    value = isXCode(code) ? transform.projectX(*read) : transform.projectY(*read);
                ++result.coordsTransformed;
            }
        }

        // The header extents: the points after "$EXTMIN" and its kin, anywhere in the file.
        if (headerPairsLeft > 0) {
            if (code == 0 || code == 9) {
                headerPairsLeft = 0;
            } else {
                if (code == 10 || code == 20) {
                    number = true;
                    value = code == 10 ? headerX : headerY;
                }
                --headerPairsLeft;
            }
        }
        if (code == 9) {
            const int name = headerNameIndex(valueLine);
            if (name >= 0) {
                const bool isMin = name == 0 || name == 2;
                headerX = isMin ? bounds.minX : bounds.maxX;
                headerY = isMin ? bounds.minY : bounds.maxY;
                headerPairsLeft = 4;
            }
        }

        // The active VPORT entries and the VIEWPORT entities.
        if (code == 0) {
            inActiveVport = nextVportEntry < s.activeVportEntries.size() &&
                            s.activeVportEntries[nextVportEntry] == index;
            if (inActiveVport) {
                ++nextVportEntry;
                activeVportEnd = index + 200;
            }
            inViewport = trimDxf(valueLine) == "VIEWPORT";
        } else if (code == 12 || code == 22) {
            if ((inActiveVport && index < activeVportEnd) || inViewport) {
                number = true;
                value = code == 12 ? view.centreX : view.centreY;
            }
        } else if ((code == 40 && inActiveVport && index < activeVportEnd) ||
                   (code == 45 && inViewport)) {
            number = true;
            value = view.height;
        }

        if (number)
            out.number(value);
        else if (zeroText)
            out.line("0.0");
        else
            out.line(valueLine);
    }
    out.flush();
    return result;
}

}  // namespace

DxfRepairResult DxfRepairer::repair(std::string_view bytes)
{
    std::string whole;
    DxfRepairResult result = repairInto(bytes, &whole, nullptr);
    result.bytes = std::move(whole);
    return result;
}

DxfRepairResult DxfRepairer::repair(std::string_view bytes, const ByteSink &sink)
{
    return repairInto(bytes, nullptr, &sink);
}
