// Holds the number reading and writing to slow, obviously exact references: reading to a
// grammar check plus strtod in the C locale, writing to the full decimal expansion of the
// double rounded by hand, an exact half away from zero.
#include "dxflines.h"
#include "dxfnumber.h"
#include "exactfixed.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Prints the detail by its length, so it may hold NUL bytes or lack a terminator, and aborts so
// the fuzzer keeps the input as a crash.
void require(bool condition, const char *what, std::string_view detail)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s [%.*s]\n", what, static_cast<int>(detail.size()),
                     detail.data());
        std::abort();
    }
}

// The reference treats as blank the ASCII whitespace 0x09 to 0x0D, the space and the single bytes
// 0x85 and 0xA0. parseDxfNumber is given the untrimmed line, so it must skip the same bytes.
bool isSpace(unsigned char c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0;
}

bool digit(char c)
{
    return c >= '0' && c <= '9';
}

// [+-]? (D+ (. D*)? | . D+) ([eE] [+-]? D+)?
bool isLiteral(std::string_view t)
{
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < t.size() && digit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && digit(t[i])) ++i, ++digits;
    }
    // The digit count covers both sides of the point, so "5." and ".5" pass while ".", "+" and
    // "-." fail.
    if (digits == 0)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < t.size() && digit(t[i])) ++i, ++exponentDigits;
        // An 'e' must be followed by exponent digits, so "1e" and "1e+" are refused.
        if (exponentDigits == 0)
            return false;
    }
    // Any leftover text fails the grammar, for example a second point, "nan" or a hex form such as
    // "0x1p3", so strtod never sees it.
    return i == t.size();
}

void checkReading(std::string_view line)
{
    std::size_t begin = 0, end = line.size();
    while (begin < end && isSpace(static_cast<unsigned char>(line[begin]))) ++begin;
    while (end > begin && isSpace(static_cast<unsigned char>(line[end - 1]))) --end;
    const std::string text(line.substr(begin, end - begin));
    std::optional<double> expected;
    if (text == "Infinity" || text == "+Infinity")
        expected = HUGE_VAL;
    else if (text == "-Infinity")
        expected = -HUGE_VAL;
    else if (isLiteral(text))
        expected = std::strtod(text.c_str(), nullptr);  // the process runs in the C locale
    const std::optional<double> actual = parseDxfNumber(line);
    require(actual.has_value() == expected.has_value(), "parse accepts exactly the grammar", line);
    // When an estimate exists, the full parse must succeed and the two must agree within a
    // relative 2^-50. For an actual value of 1.0 that allows a difference of about 8.9e-16.
    if (const std::optional<double> estimate = estimateDxfNumber(line)) {
        require(
            actual.has_value() && std::fabs(*estimate - *actual) <= std::fabs(*actual) * 0x1p-50,
            "the estimate is within 2^-50", line);
    }
    // Bit comparison keeps the sign of zero: "-0" must give -0.0, which == would accept as 0.0.
    if (actual)
        require(std::memcmp(&*actual, &*expected, sizeof(double)) == 0,
                "parse gives the nearest double", line);
}

void checkWriting(double value, int decimals)
{
    char bits[32];
    // %a writes the double's exact bits, so the report lets the failing value be rebuilt.
    std::snprintf(bits, sizeof bits, "%a", value);
    if (std::isfinite(value))
        require(formatFixed(value, decimals) == exactFixed(value, decimals), "formatFixed exact",
                bits);

    // The expected text is chosen by case. A non-finite value gives "0.0". From 1e21 on it is the
    // shortest scientific form. An integer below 1e9 gets one decimal, so 3 gives "3.0". Anything
    // else gets six, so 2.5 gives "2.500000" and 1e9 gives "1000000000.000000".
    const std::string written = formatDxfNumber(value);
    std::string expected;
    if (!std::isfinite(value)) {
        expected = "0.0";
    } else if (std::fabs(value) >= 1e21) {
        char buffer[64];
        expected.assign(buffer, std::to_chars(buffer, buffer + sizeof buffer, value,
                                              std::chars_format::scientific)
                                    .ptr);
        // Besides matching, the exponent form must read back to the same double.
        const std::optional<double> back = parseDxfNumber(written);
        require(back && *back == value, "exponent form reads back", bits);
    } else if (std::fabs(value) < 1e9 && value == std::trunc(value)) {
        expected = exactFixed(value, 1);
    } else {
        expected = exactFixed(value, 6);
    }
    require(written == expected, "formatDxfNumber", bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    if (size <= 400)
        checkReading(text);
    // The first eight bytes give the double's bits and the ninth gives the decimals, 0 to 11.
    if (size >= 9) {
        double value;
        std::memcpy(&value, data, sizeof value);
        checkWriting(value, data[8] % 12);
        // Values near the coordinates of a drawing and near ties, from the same bytes.
        std::int64_t ticks;
        std::memcpy(&ticks, data, sizeof ticks);
        // ticks % 2^53 stays exact as a double, and dividing by 128 leaves seven binary fraction
        // digits. This yields exact ties: ticks 1 gives 0.0078125, which must round to 0.007813 at
        // six decimals.
        checkWriting(static_cast<double>(ticks % (std::int64_t(1) << 53)) / 128.0, data[8] % 12);
        // Magnitudes stay below 1e5 with millionths, as in coordinates. For example, ticks 1234567
        // gives about 1.234567.
        checkWriting(static_cast<double>(ticks % 100000000000) / 1e6, data[8] % 12);
    }
    return 0;
}
