// The usage page's chart: queries and downloads per day as grouped bars, the failed part of
// each bar on top in the error colour, drawn by the server as SVG (colours come from the
// panel's style sheet, so the chart follows light and dark).
#pragma once

#include "records.h"

#include <QString>

namespace UsageChart {

// An <svg> element for the `dayCount` days from `firstDay` (days since 1970-01-01, local).
// Days without events get no bars; each bar names its figures in a <title>.
[[nodiscard]] QString svg(const QList<DailyUsage> &days, qint64 firstDay, int dayCount);

// The step of the value axis for bars up to `highest`: 1, 2 or 5 times a power of ten, about
// five steps in all.
[[nodiscard]] qint64 niceStep(qint64 highest);

}  // namespace UsageChart
