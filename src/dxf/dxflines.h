// The text model of a DXF file: a flat list of lines in which line 2k is a group code and
// line 2k + 1 its value. Bytes are Latin-1 characters one for one, so every line that is
// not replaced is written back exactly as it was read; only the terminators become CR LF.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One line without its terminator: a view into the bytes it was read from, or text of its
// own (a value the repair wrote). Copies of an owning line share its text.
class DxfLine final
{
public:
    DxfLine() = default;
    DxfLine(std::string_view view) noexcept : m_view(view) {}
    template <std::size_t N>
    DxfLine(const char (&literal)[N]) noexcept : m_view(literal, N - 1)
    {
    }
    [[nodiscard]] static DxfLine owning(std::string text);

    [[nodiscard]] std::string_view view() const noexcept { return m_view; }
    operator std::string_view() const noexcept { return m_view; }
    friend bool operator==(const DxfLine &a, const DxfLine &b) noexcept
    {
        return a.m_view == b.m_view;
    }

private:
    std::shared_ptr<const std::string> m_text;
    std::string_view m_view;
};

using DxfLineList = std::vector<DxfLine>;

// Splits at CR, LF and CR LF; a final terminator adds no empty line. The lines view `bytes`,
// which must outlive them.
[[nodiscard]] std::vector<DxfLine> readDxfLines(std::string_view bytes);

// Every line followed by CR LF; an empty list gives CR LF.
[[nodiscard]] std::string writeDxfLines(const std::vector<DxfLine> &lines);

// The DXF white space: 0x09-0x0D, 0x20, 0x85 and 0xA0.
[[nodiscard]] constexpr bool isDxfSpace(char c) noexcept
{
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 ? (u >= 0x09 && u <= 0x0D) || u == 0x20 : u == 0x85 || u == 0xA0;
}

[[nodiscard]] inline std::string_view trimDxf(std::string_view line) noexcept
{
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin != end && isDxfSpace(line[begin])) ++begin;
    while (end != begin && isDxfSpace(line[end - 1])) --end;
    return line.substr(begin, end - begin);
}

// The trimmed line as a whole integer with an optional sign ("10", " 10 ", "010", "+10"),
// else nothing. Values beyond the range of int saturate; no rule uses such codes.
[[nodiscard]] std::optional<int> groupCodeOf(std::string_view codeLine) noexcept;

// "nan", "-nan" or "+nan" in any letter case, with white space around it.
[[nodiscard]] bool isNanText(std::string_view valueLine) noexcept;
