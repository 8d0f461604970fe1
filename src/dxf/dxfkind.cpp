/*
 * Classifies a byte sequence from its start. The binary sentinel is checked first, then a UTF-8
 * byte order mark is skipped and white-space-only input is reported as empty. Otherwise the first
 * line must be group code 999, or group code 0 with a value line of SECTION or EOF.
 */
#include "dxfkind.h"

#include "dxflines.h"

namespace {

// The line at `offset` without its terminator, and the offset of the line after it.
std::string_view lineAt(std::string_view bytes, std::size_t &offset) noexcept
{
    // A CR LF counts as one terminator, and a lone CR or LF also ends a line: at offset 0,
    // "0\r\nSECTION" gives "0" and moves the offset to 3.
    const std::size_t start = offset;
    const std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
        offset = bytes.size();
        return bytes.substr(start);
    }
    offset = end + 1;
    if (bytes[end] == '\r' && offset < bytes.size() && bytes[offset] == '\n')
        ++offset;
    return bytes.substr(start, end - start);
}

}  // namespace

DxfKind dxfKindOf(std::string_view bytes) noexcept
{
    // Checked before the byte order mark and trimming, so binary bytes are never read as text.
    if (bytes.starts_with(binaryDxfSentinel))
        return DxfKind::Binary;
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    if (trimDxf(bytes).empty())
        return DxfKind::Empty;

    std::size_t offset = 0;
    const std::optional<int> code = groupCodeOf(lineAt(bytes, offset));
    if (code == 999)
        return DxfKind::Text;
    // An offset at the end means the input holds only the code line and has no value line to
    // check.
    if (code != 0 || offset == bytes.size())
        return DxfKind::NotDxf;
    const std::string_view value = trimDxf(lineAt(bytes, offset));
    return value == "SECTION" || value == "EOF" ? DxfKind::Text : DxfKind::NotDxf;
}
