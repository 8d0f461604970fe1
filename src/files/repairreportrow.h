// One line of the repair report: an icon and its text.
#pragma once

#include <QString>

struct RepairReportRow
{
    QString icon;  // Material icon name
    QString text;

    friend bool operator==(const RepairReportRow &, const RepairReportRow &) = default;
};
