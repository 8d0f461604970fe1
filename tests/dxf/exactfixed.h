// The slow, obviously exact form of fixed notation that the number tests and the fuzzer
// hold the library's writer to.
#pragma once

#include <charconv>
#include <string>

// The exact decimal expansion (a double has at most 1074 fractional digits), cut at
// `decimals` and rounded up in magnitude when the first dropped digit is 5 or more.
inline std::string exactFixed(double value, int decimals)
{
    std::string text(1500, '\0');
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::fixed, 1100);
    text.resize(static_cast<std::size_t>(result.ptr - text.data()));
    const std::size_t point = text.find('.');
    const bool up = text[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
    text.resize(decimals == 0 ? point : point + 1 + static_cast<std::size_t>(decimals));
    if (up) {
        std::size_t i = text.size();
        bool carry = true;
        while (carry && i > 0) {
            char &c = text[--i];
            if (c == '.')
                continue;
            if (c == '-')
                break;
            carry = c == '9';
            c = carry ? '0' : static_cast<char>(c + 1);
        }
        if (carry)
            text.insert(text[0] == '-' ? 1 : 0, 1, '1');
    }
    return text;
}
