// How a download is named: the caller's name, else the server's Content-Disposition, else the
// address's last path segment, else "zemvista.dxf"; then cleaned, so that what the repair
// decision, the free-name rule and the file system see is one and the same plain file name.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

class DownloadName final
{
public:
    static inline const QString defaultName = QStringLiteral("zemvista.dxf");
    // Leaves room, within the 255 bytes or characters file systems allow, for " (n)" and the
    // temporary file's ".zemvista.tmp".
    static constexpr qsizetype maxUtf8Bytes = 200;

    // An empty explicit name counts as given for the header but not for the address. Names
    // from the header and the address are percent-decoded; broken escapes and bytes that are
    // not UTF-8 throw FormatException. The result is not cleaned yet.
    [[nodiscard]] static QString chooseFileName(std::optional<QString> explicitName,
                                                std::optional<QString> disposition,
                                                const QString &url);

    // Folder parts (after the last "/" or "\") dropped; control characters, NUL among them,
    // unpaired surrogates and colons made "_"; trailing dots and blanks removed; a name
    // reserved on Windows (CON, NUL, COM1…, with any extension) prefixed with "_"; a name over
    // maxUtf8Bytes shortened before its extension. What is left empty becomes the default name.
    [[nodiscard]] static QString cleanFileName(const QString &name);
};

// Percent escapes must be two hex digits and the decoded bytes UTF-8, as a strict decoder of
// address components demands; throws FormatException otherwise.
[[nodiscard]] QByteArray percentDecodeUtf8(QStringView text);
