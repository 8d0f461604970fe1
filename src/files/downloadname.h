// How a download is named: the caller's name, else the server's Content-Disposition, else the
// address's last path segment, else "zemvista.dxf"; then cleaned (cleanFileName), so that what
// the repair decision, the free-name rule and the file system see is one and the same plain
// file name.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

class DownloadName final
{
public:
    // An empty explicit name counts as given for the header but not for the address. Names
    // from the header and the address are percent-decoded; broken escapes and bytes that are
    // not UTF-8 throw FormatException. The result is not cleaned yet.
    [[nodiscard]] static QString chooseFileName(std::optional<QString> explicitName,
                                                std::optional<QString> disposition,
                                                const QString &url);
};

// Percent escapes must be two hex digits and the decoded bytes UTF-8, as a strict decoder of
// address components demands; throws FormatException otherwise.
[[nodiscard]] QByteArray percentDecodeUtf8(QStringView text);
