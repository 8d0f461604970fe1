// Reading and writing the numbers of DXF value lines. The format written here is the
// one number format of everything the repair puts into a file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The nearest double to a decimal literal ([+-] digits [. digits] | [+-] . digits, then an
// optional exponent), or ±infinity for "Infinity" with an optional sign and for literals
// beyond the double range. Leading and trailing DXF white space is ignored. NaN texts,
// "inf", hexadecimal forms, decimal commas and trailing text give nothing.
[[nodiscard]] std::optional<double> parseDxfNumber(std::string_view valueLine);

// A quick estimate of parseDxfNumber for plain decimals ([+-] digits [. digits], at most 19
// digits): within a relative 2^-50 of the exact value; nothing for other forms. For deciding
// whether the exact value is needed at all.
[[nodiscard]] std::optional<double> estimateDxfNumber(std::string_view valueLine);

// "0.0" for NaN and infinities; 1 decimal for integral values below 10^9 in magnitude;
// the shortest round-trip digits in exponent form (1e+21) from 10^21 on; else 6 decimals.
// Decimals come from the exact value of the double, an exact half rounded away from zero.
[[nodiscard]] std::string formatDxfNumber(double value);

// Writes formatDxfNumber(value) at `out`, which has room for maxDxfNumberLength characters,
// and returns the end of what was written.
inline constexpr std::size_t maxDxfNumberLength = 32;
char *writeDxfNumber(char *out, double value);

// Fixed notation with `decimals` decimals from the exact value of the double, an exact half
// away from zero, minus sign kept when a negative value rounds to zero. Non-finite values
// are written "nan", "inf" or "-inf".
[[nodiscard]] std::string formatFixed(double value, int decimals);
