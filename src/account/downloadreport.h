// What the usage report of one parcel file download carries.
#pragma once

#include <QString>

#include <optional>

struct DownloadReport
{
    QString format;
    qint64 mahalleId = 0;
    QString ada;
    QString parsel;
    QString fileName;
    std::optional<qint64> fileSize;
    bool success = false;
    std::optional<QString> errorMessage;
    qint64 durationMs = 0;
    bool dxfRepaired = false;
    std::optional<qint64> nanFixed;
    std::optional<qint64> coordsTransformed;
};
