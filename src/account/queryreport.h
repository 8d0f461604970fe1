// What the usage report of one parcel query carries.
#pragma once

#include <QString>

#include <optional>

struct QueryReport
{
    QString ada;
    QString parsel;
    qint64 mahalleId = 0;
    std::optional<QString> provinceName;
    std::optional<QString> districtName;
    std::optional<QString> neighbourhoodName;
    bool success = false;
    std::optional<QString> errorMessage;
    qint64 durationMs = 0;
};
