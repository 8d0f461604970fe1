// What a byte sequence offered as a DXF file is, judged from its first bytes: the text form
// that the repair reads, the binary form that it must not touch, or something else (an
// empty answer, an HTML error page, a JSON refusal).
#pragma once

#include <string_view>

enum class DxfKind {
    Text,    // starts with a comment (999) or with 0 followed by SECTION or EOF
    Binary,  // starts with the binary form's 22-byte sentinel
    Empty,   // nothing but white space
    NotDxf,
};

// The binary form's fixed first bytes: a text, CR LF, SUB and NUL.
inline constexpr std::string_view binaryDxfSentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};

// A UTF-8 byte order mark before the first group code is allowed.
[[nodiscard]] DxfKind dxfKindOf(std::string_view bytes) noexcept;
