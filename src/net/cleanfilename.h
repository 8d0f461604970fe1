// The one cleaner of file names: the name a download arrived under, and the pieces (block and
// parcel numbers) the land-registry client joins into a parcel's file name.
#pragma once

#include <QString>

enum class FileNamePart {
    Whole,  // a name as received, about to meet the file system
    Piece,  // text to be joined into a name between fixed parts
};

// What a whole name that cleans down to nothing becomes.
inline const QString defaultFileName = QStringLiteral("zemvista.dxf");
// Leaves room, within the 255 bytes or characters file systems allow, for " (n)" and the
// temporary file's ".zemvista.tmp".
inline constexpr qsizetype maxFileNameUtf8Bytes = 200;

// Whole: folder parts (after the last "/" or "\") dropped; control characters, NUL among them,
// unpaired surrogates and colons made "_"; trailing dots and blanks removed; a name reserved on
// Windows (CON, NUL, COM1…, with any extension) prefixed with "_"; a name over
// maxFileNameUtf8Bytes shortened before its extension. What is left empty becomes
// defaultFileName. Cleaning a clean name changes nothing.
// Piece: "/", "\", the characters Windows refuses in a name (* ? " < > |), colons and control
// characters made "_", one for one; nothing dropped, shortened or added.
[[nodiscard]] QString cleanFileName(const QString &name, FileNamePart part = FileNamePart::Whole);
