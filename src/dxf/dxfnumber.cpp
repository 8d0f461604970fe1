/*
 * Parses and writes the numbers in DXF value lines. parseDxfNumber reads the sign, digits and
 * exponent itself and uses one exact multiplication or division when both fit in a double.
 * Otherwise it calls std::from_chars and maps a result out of range to infinity or zero.
 * writeDxfNumber writes integral values below 1e9 as "N.0", magnitudes from 1e21 in scientific
 * form, and the rest with six decimals, rounding halves away from zero through writeFixedFast, or
 * fixedSlow where 64 bits don't suffice. formatFixed applies the same rounding to any count of
 * decimals, and estimateDxfNumber gives a quick approximate value.
 */
#include "dxfnumber.h"

#include "dxflines.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Powers of ten as integers; writeFixedFast indexes the table by its decimal count, which it
// limits to 0 to 9.
constexpr std::uint64_t powersOfTen[] = {1,         10,         100,         1000,
                                         10000,     100000,     1000000,     10000000,
                                         100000000, 1000000000, 10000000000, 100000000000};

// Every power of ten up to 1e22 is exactly representable as a double, because 5^22 is below 2^53;
// the fast path in parseDxfNumber depends on this.
constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Eight digits at a time, where the input has them: most coordinates carry 15 to 17.
bool readEightDigits(const char *p, std::uint64_t &value)
{
    // The byte tricks assume the first character sits in the lowest byte, so other byte orders
    // read digit by digit.
    if constexpr (std::endian::native != std::endian::little) {
        return false;
    } else {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        constexpr std::uint64_t highNibbles = 0xF0F0F0F0F0F0F0F0;
        // A byte is a digit exactly when its high nibble is 3 and adding 6 keeps that nibble at 3:
        // '9' (0x39) becomes 0x3F, but ':' (0x3A) becomes 0x40.
        if (((word & highNibbles) | (((word + 0x0606060606060606) & highNibbles) >> 4)) !=
            0x3333333333333333)
            return false;
        word -= 0x3030303030303030;
        // After this step, bytes 0, 2, 4 and 6 hold the digit pairs as values 0 to 99, with the
        // first pair in byte 0. The two multiplications then give the pairs the weights 10^6,
        // 10^4, 10^2 and 1 in the upper 32 bits: "12345678" gives pairs 12, 34, 56 and 78, and the
        // value 12345678.
        word = word * 10 + (word >> 8);
        value = (((word & 0x000000FF000000FF) * (100 + (1000000ull << 32))) +
                 (((word >> 16) & 0x000000FF000000FF) * (1 + (10000ull << 32)))) >>
                32;
        return true;
    }
}

// [+-] digits [. digits] up to `end`, gathered into an integer that is exact when there are
// at most 19 digits. Stops at the first character of another kind.
struct Decimal
{
    std::uint64_t digits = 0;
    // With no point, fractionStart equals integerEnd; with no fraction digits, fractionStart
    // equals fractionEnd.
    const char *integerStart, *integerEnd, *fractionStart, *fractionEnd;
};

const char *readDecimal(const char *p, const char *end, Decimal &decimal)
{
    std::uint64_t digits = 0;
    std::uint64_t eight;
    decimal.integerStart = p;
    while (p != end && isDigit(*p)) digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
    decimal.integerEnd = p;
    decimal.fractionStart = p;
    if (p != end && *p == '.') {
        decimal.fractionStart = ++p;
        // Blocks of eight are tried only in the fraction, and only while eight bytes remain before
        // `end`; the remaining digits are read one at a time.
        while (end - p >= 8 && readEightDigits(p, eight)) {
            digits = digits * 100000000 + eight;
            p += 8;
        }
        while (p != end && isDigit(*p))
            digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
    }
    decimal.fractionEnd = p;
    decimal.digits = digits;
    return p;
}

// Only 1e0 is exact among these, so values scaled by this table can differ from the nearest double
// in the last bits.
constexpr double inversePowersOfTen[] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                         1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                         1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

// Two digits at a time: writing numbers is half of the repair's work.
constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the digits right to left into a 20-character scratch, which holds the largest 64-bit
// value, then copies them to `out` without a terminator. For 1234, the pair 34 is written first,
// then 12.
char *writeUnsigned(char *out, std::uint64_t value)
{
    char digits[20];
    char *p = digits + sizeof digits;
    while (value >= 100) {
        const auto pair = static_cast<std::size_t>(value % 100) * 2;
        value /= 100;
        *--p = digitPairs[pair + 1];
        *--p = digitPairs[pair];
    }
    if (value >= 10) {
        const auto pair = static_cast<std::size_t>(value) * 2;
        *--p = digitPairs[pair + 1];
        *--p = digitPairs[pair];
    } else {
        *--p = static_cast<char>('0' + value);
    }
    const auto length = static_cast<std::size_t>(digits + sizeof digits - p);
    std::memcpy(out, p, length);
    return out + length;
}

// Writes exactly `width` digits, with leading zeros: 5 with width 6 gives "000005". Digits above
// that width are dropped.
char *writePadded(char *out, std::uint64_t value, int width)
{
    for (int i = width; i > 0; --i) {
        out[i - 1] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// The odd mantissa m and exponent e with |value| = m * 2^e; m is 0 for zero.
void oddMantissa(double value, std::uint64_t &m, int &e)
{
    // The sign bit is masked off, so m and e describe |value|. A zero biased exponent means a
    // subnormal value, which has no implicit leading bit and the exponent -1074.
    const auto bits = std::bit_cast<std::uint64_t>(value) & ~(std::uint64_t(1) << 63);
    const int biased = static_cast<int>(bits >> 52);
    m = bits & ((std::uint64_t(1) << 52) - 1);
    if (biased == 0) {
        e = -1074;
    } else {
        m |= std::uint64_t(1) << 52;
        e = biased - 1075;
    }
    if (m != 0) {
        // Removing the trailing zero bits makes m odd: 0.5 starts as 2^52 × 2^-53 and ends as m =
        // 1, e = -1.
        const int zeros = std::countr_zero(m);
        m >>= zeros;
        e += zeros;
    }
}

// Exact fixed notation through std::to_chars, which rounds an exact half to even; the halves
// are found from the binary form and rounded away from zero instead. With
// |value| = m * 2^e and m odd, |value| * 10^d = m * 5^d * 2^(e + d) is an odd number of halves
// exactly when e = -(d + 1).
std::string fixedSlow(double value, int decimals)
{
    std::uint64_t m;
    int e;
    oddMantissa(value, m, e);
    // With 0.125 and two decimals, m = 1 and e = -3 = -(2 + 1), so this is a tie. Precision 3
    // gives "0.125", and dropping the 5 and carrying gives "0.13", where std::to_chars alone would
    // give "0.12".
    const bool tie = m != 0 && e == -(decimals + 1);
    const int precision = tie ? decimals + 1 : decimals;
    // 330 characters hold the 309 integer digits of the largest double, plus a sign, a point and
    // the requested decimals.
    std::string buffer(330 + static_cast<std::size_t>(precision), '\0');
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, precision);
    buffer.resize(static_cast<std::size_t>(result.ptr - buffer.data()));
    if (tie) {
        // The dropped digit is the 5 of the half; carry the rounding up through the digits.
        buffer.pop_back();
        // 2.5 with no decimals is a tie: "2.5" loses the 5, then the point, and the carry turns
        // "2" into "3".
        if (decimals == 0)
            buffer.pop_back();  // the point
        std::size_t i = buffer.size();
        bool carry = true;
        // The carry passes over the point, turns each 9 into 0 and stops at a minus sign.
        while (carry && i > 0) {
            char &c = buffer[--i];
            if (c == '.')
                continue;
            if (c == '-')
                break;
            if (c == '9') {
                c = '0';
            } else {
                ++c;
                carry = false;
            }
        }
        // Every digit was a 9: 9.5 with no decimals becomes "9", then "0" with a carry still
        // pending, and finally "10"; -9.5 becomes "-10".
        if (carry)
            buffer.insert(buffer.front() == '-' ? 1 : 0, 1, '1');
    }
    return buffer;
}

#ifdef __SIZEOF_INT128__
// round(|value| * 10^d) computed exactly in 128 bits, for values where it fits in 64 bits.
// Writes at most 21 + d characters.
bool writeFixedFast(char *&out, double value, int decimals)
{
    // The rounded result must fit in 64 bits, which holds below about 9.2e18 after scaling. NaN
    // fails the comparison and so goes to the slow path.
    const double magnitude = std::fabs(value);
    if (decimals < 0 || decimals > 9 ||
        !(magnitude < 9.2e18 / static_cast<double>(powersOfTen[decimals])))
        return false;
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const int biased = static_cast<int>(bits >> 52);
    std::uint64_t m = bits & ((std::uint64_t(1) << 52) - 1);
    int e = -1074;
    if (biased != 0) {
        m |= std::uint64_t(1) << 52;
        e = biased - 1075;
    }
    // m is below 2^53 and 10^9 is below 2^30, so the product stays below 2^83.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * powersOfTen[decimals];
    std::uint64_t rounded = 0;
    // For e >= 0 the product is already an integer, and the size check keeps the shift within 64
    // bits. For e from -1 to -127, the remainder decides rounding, with exact halves going up: 0.5
    // with no decimals has scaled 2^52, shift 53 and a remainder equal to half, so it gives 1. For
    // smaller e the value rounds to 0.
    if (e >= 0) {
        rounded = static_cast<std::uint64_t>(scaled << e);
    } else if (e > -128) {
        const int shift = -e;
        const unsigned __int128 quotient = scaled >> shift;
        const unsigned __int128 remainder = scaled - (quotient << shift);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        rounded = static_cast<std::uint64_t>(quotient) + (remainder >= half ? 1 : 0);
    }
    char *p = out;
    if (std::signbit(value))
        *p++ = '-';
    // The integer part and the decimals are split by the scale: 1234567 with six decimals is
    // written as "1.234567".
    const std::uint64_t unit = powersOfTen[decimals];
    p = writeUnsigned(p, rounded / unit);
    if (decimals > 0) {
        *p++ = '.';
        p = writePadded(p, rounded % unit, decimals);
    }
    out = p;
    return true;
}
#else
bool writeFixedFast(char *&, double, int)
{
    return false;
}
#endif

}  // namespace

std::optional<double> parseDxfNumber(std::string_view valueLine)
{
    const std::string_view text = trimDxf(valueLine);
    const char *p = text.data();
    const char *const end = p + text.size();
    if (p == end)
        return std::nullopt;
    // from_chars accepts a minus sign but not a plus sign, so `literal` keeps only a minus sign.
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    // std::from_chars takes a minus sign but no plus sign.
    const char *const literal = negative ? p - 1 : p;
    const char *const unsignedStart = p;

    Decimal decimal;
    p = readDecimal(p, end, decimal);
    const char *const integerStart = decimal.integerStart;
    const char *const integerEnd = decimal.integerEnd;
    const char *const fractionStart = decimal.fractionStart;
    const char *const fractionEnd = decimal.fractionEnd;
    const std::uint64_t digits = decimal.digits;
    // A value with no digits is accepted only as "Infinity" after the optional sign. ".", "inf"
    // and "nan" give nothing.
    if (integerStart == integerEnd && fractionStart == fractionEnd) {
        if (std::string_view(unsignedStart, end - unsignedStart) == "Infinity")
            return negative ? -std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::infinity();
        return std::nullopt;
    }
    long exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negativeExponent = p != end && *p == '-';
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        const char *const exponentStart = p;
        while (p != end && isDigit(*p)) {
            // The exponent stops growing at about 1e8, so any number of exponent digits is read
            // without overflowing `long`.
            if (exponent < 100000000)
                exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        if (p == exponentStart)
            return std::nullopt;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (p != end)
        return std::nullopt;

    // Digits that form an integer below 2^53 and a power of ten up to 22 are both exact
    // doubles, so one multiplication or division gives the nearest double (Clinger's fast
    // path); everything else goes to std::from_chars.
    if (integerEnd - integerStart + (fractionEnd - fractionStart) <= 19) {
        const long power = exponent - (fractionEnd - fractionStart);
        if (digits <= (std::uint64_t(1) << 53) && power >= -22 && power <= 22) {
            const double scale = exactPowersOfTen[power < 0 ? -power : power];
            const double magnitude = power < 0 ? static_cast<double>(digits) / scale
                                               : static_cast<double>(digits) * scale;
            return negative ? -magnitude : magnitude;
        }
    }

    double value = 0;
    const auto result = std::from_chars(literal, end, value, std::chars_format::general);
    if (result.ec == std::errc() && result.ptr == end)
        return value;
    // Only an out-of-range result is mapped below; any other error rejects the line.
    if (result.ec != std::errc::result_out_of_range)
        return std::nullopt;
    // Beyond the double range: the decimal magnitude of the first significant digit tells an
    // overflow (infinite) from an underflow (zero).
    long magnitude = exponent;
    const char *q = integerStart;
    while (q != integerEnd && *q == '0') ++q;
    if (q != integerEnd) {
        magnitude += (integerEnd - q) - 1;
    } else {
        q = fractionStart;
        while (q != fractionEnd && *q == '0') ++q;
        magnitude -= (q - fractionStart) + 1;
    }
    const double limit = magnitude >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -limit : limit;
}

// Infinities and NaN are written as "0.0". All other branches return a pointer past the last
// character written, with no terminator.
char *writeDxfNumber(char *out, double value)
{
    if (!std::isfinite(value)) {
        std::memcpy(out, "0.0", 3);
        return out + 3;
    }
    const double magnitude = std::fabs(value);
    // A value that is an integer below 1e9 is written with ".0": -42 gives "-42.0", and -0.0 gives
    // "-0.0".
    if (magnitude < 1e9) {
        const auto integral = static_cast<std::int64_t>(magnitude);
        if (static_cast<double>(integral) == magnitude) {
            if (std::signbit(value))
                *out++ = '-';
            out = writeUnsigned(out, static_cast<std::uint64_t>(integral));
            std::memcpy(out, ".0", 2);
            return out + 2;
        }
    } else if (magnitude >= 1e21) {
        return std::to_chars(out, out + maxDxfNumberLength, value, std::chars_format::scientific)
            .ptr;
    }
    // Other values get six decimals, and 0.1 gives "0.100000". The fast path covers magnitudes
    // below about 9.2e12; larger ones go to fixedSlow.
    if (writeFixedFast(out, value, 6))
        return out;
    // At most 21 integer digits, a sign, a point and 6 decimals.
    const std::string text = fixedSlow(value, 6);
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Writes into a stack buffer and copies the written characters.
std::string formatDxfNumber(double value)
{
    char buffer[maxDxfNumberLength];
    return std::string(buffer, writeDxfNumber(buffer, value));
}

// NaN and the infinities are spelled out. Negative decimal counts, and counts above 9, are
// rejected by writeFixedFast; negative counts then reach fixedSlow as 0.
std::string formatFixed(double value, int decimals)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // The fast path writes at most 21 + 9 characters, so 40 bytes are enough.
    char buffer[40];
    char *end = buffer;
    if (writeFixedFast(end, value, decimals))
        return std::string(buffer, end);
    return fixedSlow(value, decimals < 0 ? 0 : decimals);
}

// Accepts a sign, up to 19 digits and at most 22 fraction digits, with no exponent; an empty or
// sign-only line gives nothing. "1.5" is computed as 15 × 1e-1, and because that power is inexact
// the result may differ from parseDxfNumber in the last bits.
std::optional<double> estimateDxfNumber(std::string_view valueLine)
{
    const std::string_view text = trimDxf(valueLine);
    const char *p = text.data();
    const char *const end = p + text.size();
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    Decimal decimal;
    if (readDecimal(p, end, decimal) != end)
        return std::nullopt;
    const auto digitCount =
        decimal.integerEnd - decimal.integerStart + (decimal.fractionEnd - decimal.fractionStart);
    if (digitCount == 0 || digitCount > 19 || decimal.fractionEnd - decimal.fractionStart > 22)
        return std::nullopt;
    const double magnitude = static_cast<double>(decimal.digits) *
                             inversePowersOfTen[decimal.fractionEnd - decimal.fractionStart];
    return negative ? -magnitude : magnitude;
}
