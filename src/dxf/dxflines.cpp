/*
 * Splits DXF bytes into lines and joins them again with CR LF, and reads group codes and NaN
 * spellings from single lines. Lines from readDxfLines view the caller's bytes, while owning lines
 * keep their text in a shared heap string.
 */
#include "dxflines.h"

#include <climits>

DxfLine DxfLine::owning(std::string text)
{
    // The view points into the heap string held by the shared pointer, so it stays valid when the
    // DxfLine is copied or moved.
    DxfLine line;
    line.m_text = std::make_shared<const std::string>(std::move(text));
    line.m_view = *line.m_text;
    return line;
}

std::vector<DxfLine> readDxfLines(std::string_view bytes)
{
    std::vector<DxfLine> lines;
    const char *const begin = bytes.data();
    const char *const end = begin + bytes.size();
    const char *start = begin;
    // The input "a\r\nb\nc" gives "a", "b" and "c". The input "a\r\r\n" gives "a" and an empty
    // line: the first CR ends "a", and the second CR, together with its LF, ends the empty line.
    for (const char *p = begin; p != end; ++p) {
        if (*p == '\r') {
            lines.emplace_back(std::string_view(start, p - start));
            if (p + 1 != end && p[1] == '\n')
                ++p;
            start = p + 1;
        } else if (*p == '\n') {
            lines.emplace_back(std::string_view(start, p - start));
            start = p + 1;
        }
    }
    if (start != end)
        lines.emplace_back(std::string_view(start, end - start));
    return lines;
}

std::string writeDxfLines(const std::vector<DxfLine> &lines)
{
    std::size_t size = 0;
    // Two extra bytes per line for the CR LF, so the reservation matches the output size exactly.
    for (const DxfLine &line : lines) size += line.view().size() + 2;
    std::string bytes;
    bytes.reserve(size == 0 ? 2 : size);
    for (const DxfLine &line : lines) {
        bytes += line.view();
        bytes += "\r\n";
    }
    if (lines.empty())
        bytes = "\r\n";
    return bytes;
}

std::optional<int> groupCodeOf(std::string_view codeLine) noexcept
{
    const std::string_view text = trimDxf(codeLine);
    std::size_t i = 0;
    bool negative = false;
    // An optional sign comes first; an empty or sign-only line has no group code.
    if (i != text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    long long value = 0;
    for (; i != text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        // The value stops growing once it passes INT_MAX, so the long long cannot overflow however
        // many digits follow. The result then saturates: "-99999999999" gives INT_MIN.
        if (value <= INT_MAX)
            value = value * 10 + (c - '0');
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

bool isNanText(std::string_view valueLine) noexcept
{
    std::string_view text = trimDxf(valueLine);
    // The sign is dropped only when four characters remain. Setting bit 0x20 folds ASCII capitals
    // to lower case, so "NaN" and "-NAN" both match.
    if (text.size() == 4 && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    return text.size() == 3 && (text[0] | 0x20) == 'n' && (text[1] | 0x20) == 'a' &&
           (text[2] | 0x20) == 'n';
}
