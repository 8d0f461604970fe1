// One download as browser mode hands it to the download flow: what the page's script
// reported, or just an address for a taken-over navigation or a download notice.
#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

struct DownloadRequest
{
    QString url;
    // Kept in the letter case it arrived in.
    QString method = QStringLiteral("GET");
    std::optional<QString> body;
    std::optional<QString> fileName;
    std::optional<QString> referer;
    // The page's own cookie text ("a=1; b=2").
    std::optional<QString> cookies;

    // The report the page passed to the bridge; nothing when it is not an object. Each
    // present value is taken in its text form; absent and null values alike take the default.
    [[nodiscard]] static std::optional<DownloadRequest> fromJson(const QJsonValue &value);

    friend bool operator==(const DownloadRequest &, const DownloadRequest &) = default;
};
