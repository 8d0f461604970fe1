// Repairs arbitrary bytes and checks what must hold for every input: the same bytes as the
// plain line-list form of the repair and as the streamed form, a final CR LF, unchanged code
// lines, the input's lines plus a whole header block, and every NaN elevation counted and
// replaced.
#include "dxfcontext.h"
#include "dxflines.h"
#include "dxfnumber.h"
#include "dxfrepairer.h"
#include "linerepair.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Bitwise equality makes identical NaNs equal and 0.0 differ from -0.0.
bool sameDouble(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Each optional must be absent on both sides or present with identical bits. The bounds are
// compared bitwise too.
bool sameTransform(const GeoTransform &a, const GeoTransform &b)
{
    const auto same = [](const std::optional<double> &x, const std::optional<double> &y) {
        return x.has_value() == y.has_value() && (!x || sameDouble(*x, *y));
    };
    return a.projected == b.projected && same(a.originLon, b.originLon) &&
           same(a.originLat, b.originLat) && same(a.metresPerDegreeLon, b.metresPerDegreeLon) &&
           same(a.metresPerDegreeLat, b.metresPerDegreeLat) &&
           sameDouble(a.bounds.minX, b.bounds.minX) && sameDouble(a.bounds.minY, b.bounds.minY) &&
           sameDouble(a.bounds.maxX, b.bounds.maxX) && sameDouble(a.bounds.maxY, b.bounds.maxY);
}

// -D+.D or -D+.DDDDDD, or the exponent form from 10^21 on.
bool isWrittenNumber(std::string_view text)
{
    const std::optional<double> value = parseDxfNumber(text);
    // The text must parse to a finite value and carry no blanks that trimDxf would strip.
    if (!value || !std::isfinite(*value) || text != trimDxf(text))
        return false;
    // At 1e21 and above, only a form with an 'e' counts.
    if (std::fabs(*value) >= 1e21)
        return text.find('e') != std::string_view::npos;
    if (text.front() == '-')
        text.remove_prefix(1);
    const std::size_t point = text.find('.');
    // A point must be present and not lead, so "5" and ".5" fail.
    if (point == 0 || point == std::string_view::npos)
        return false;
    const std::size_t decimals = text.size() - point - 1;
    // Exactly one or six fraction digits are allowed, so "3.0" and "2.500000" pass and "2.50"
    // fails.
    if (decimals != 1 && decimals != 6)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i != point && (text[i] < '0' || text[i] > '9'))
            return false;
    }
    return true;
}

// Codes 30 to 37 are the elevation values whose NaN text must become 0.0.
bool isZCode(int code)
{
    return code >= 30 && code <= 37;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const DxfRepairResult result = DxfRepairer::repair(input);

    // repairLineByLine is the reference. The repair must match it in bytes, both counts and a
    // bitwise-equal transform.
    const DxfRepairResult reference = repairLineByLine(input);
    require(result.bytes == reference.bytes, "bytes equal the line-list repair");
    require(result.nanFixed == reference.nanFixed, "nanFixed equals the line-list repair");
    require(result.coordsTransformed == reference.coordsTransformed,
            "coordsTransformed equals the line-list repair");
    require(sameTransform(result.transform, reference.transform),
            "transform equals the line-list repair");

    std::string streamed;
    // With a callback, the pieces carry all the output and the returned bytes stay empty, while
    // the counts must still match.
    const DxfRepairResult streamedResult =
        DxfRepairer::repair(input, [&](std::string_view piece) { streamed += piece; });
    require(streamed == result.bytes && streamedResult.bytes.empty(), "streamed bytes equal");
    require(streamedResult.nanFixed == result.nanFixed &&
                streamedResult.coordsTransformed == result.coordsTransformed,
            "streamed counts equal");

    const std::string &output = result.bytes;
    require(output.size() >= 2 && output.compare(output.size() - 2, 2, "\r\n") == 0,
            "output ends with CR LF");
    // Every CR must be followed by LF and every LF preceded by CR, so no bare line end survives.
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (output[i] == '\r')
            require(i + 1 < output.size() && output[i + 1] == '\n', "every CR starts a CR LF");
        else if (output[i] == '\n')
            require(i > 0 && output[i - 1] == '\r', "every LF ends a CR LF");
    }

    const std::vector<DxfLine> in = readDxfLines(input);
    const std::vector<DxfLine> out = readDxfLines(output);
    if (in.empty()) {
        require(output == "\r\n", "empty input gives CR LF");
        return 0;
    }
    require(out.size() >= in.size(), "no line is lost");
    const std::size_t inserted = out.size() - in.size();
    // Only these totals are allowed. All are even, so code and value lines keep their parity after
    // the insertion, which the loop below relies on.
    require(inserted == 0 || inserted == 6 || inserted == 8 || inserted == 12 || inserted == 14 ||
                inserted == 16 || inserted == 20 || inserted == 22 || inserted == 28,
            "inserted lines are a set of whole header variables");

    // Code lines never change, so the first code line that differs is where the header
    // variables went in.
    std::size_t at = in.size();
    // Stepping by two visits code lines only, because value lines may change. If no code line
    // differs, at stays in.size().
    for (std::size_t i = 0; i < in.size(); i += 2) {
        if (out[i] != in[i]) {
            at = i;
            break;
        }
    }
    // The insertion must begin with a 9 line and sit where the input has a 0 code.
    require(inserted == 0 || (at < in.size() && out[at] == DxfLine("9")),
            "the header block starts with a 9 line");
    require(inserted == 0 || groupCodeOf(in[at]) == 0, "the header block stands before a 0 pair");
    const auto outIndex = [&](std::size_t i) {
        return i < at ? i : i + inserted;
    };

    std::int64_t nanPairs = 0;
    std::int64_t xyPairs = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const DxfLine &after = out[outIndex(i)];
        // Even indexes are code lines. An odd-length input leaves its unpaired last line at an
        // even index, so it must also be unchanged.
        if (i % 2 == 0) {
            require(after == in[i], "code lines and an unpaired last line are unchanged");
            continue;
        }
        const std::optional<int> code = groupCodeOf(in[i - 1]);
        if (!code) {
            require(after == in[i], "pairs without a group code are unchanged");
            continue;
        }
        // A NaN in a Z pair is counted and must read 0.0. Any other value the repair changed must
        // be in the written number format.
        if (isZCode(*code) && isNanText(in[i])) {
            ++nanPairs;
            require(after == DxfLine("0.0"), "NaN elevations become 0.0");
        } else if (after != in[i]) {
            require(isWrittenNumber(after), "replaced values are numbers in the written format");
        }
        // X codes 10 to 18 and Y codes 20 to 28 bound how many coordinates could have been
        // transformed.
        if ((*code >= 10 && *code <= 18) || (*code >= 20 && *code <= 28))
            ++xyPairs;
    }
    require(result.nanFixed == nanPairs, "nanFixed counts the NaN elevations");
    require(result.coordsTransformed <= xyPairs, "no more coordinates than X and Y pairs");

    const GeoTransform &transform = result.transform;
    // Projection and the presence of the origin and scales must agree both ways.
    require(transform.projected == transform.originLon.has_value() &&
                transform.projected == transform.metresPerDegreeLat.has_value(),
            "origin and scales exactly when projected");
    require(std::isfinite(transform.bounds.minX) && std::isfinite(transform.bounds.maxY),
            "finite bounds");
    // The ordering test also fails for NaN bounds, since every comparison with NaN is false.
    require(transform.bounds.minX <= transform.bounds.maxX &&
                transform.bounds.minY <= transform.bounds.maxY,
            "ordered bounds");
    return 0;
}
