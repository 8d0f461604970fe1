/*
 * Draws the daily query and download bars as one SVG string. svg indexes the given days by day
 * number, derives the value axis from niceStep, and writes the grid lines with their labels and
 * the dates under the days. For each day it then draws two stacked bars, the succeeded part below
 * and the failed part above, each with an escaped <title>. Every coordinate is written with one
 * decimal.
 */
#include "usagechart.h"

#include "html.h"

#include <QDate>
#include <QHash>

namespace {

// The drawing is laid out in these viewBox units; left leaves room for the axis numbers and bottom
// for the dates.
constexpr double width = 960;
constexpr double height = 300;
constexpr double left = 52;
constexpr double right = 12;
constexpr double top = 12;
constexpr double bottom = 34;

QString fixed(double value)
{
    return QString::number(value, 'f', 1);
}

QString rect(double x, double y, double w, double h, const char *cssClass, const QString &title)
{
    return u"<rect class=\"%1\" x=\"%2\" y=\"%3\" width=\"%4\" height=\"%5\"><title>%6</title>"
           "</rect>"_qs.arg(QLatin1String(cssClass), fixed(x), fixed(y), fixed(w), fixed(h),
                            Html::escape(title));
}

QString dayLabel(qint64 day)
{
    return QDate(1970, 1, 1).addDays(day).toString(u"dd.MM"_qs);
}

}  // namespace

// Example: highest 37 gives raw 8 and power 1, and none of 1, 2 or 5 reaches 8, so the step is 10;
// highest 23 gives raw 5 and step 5; highest 1000 gives raw 200, power 100 and step 200.
qint64 UsageChart::niceStep(qint64 highest)
{
    // About five steps of 1, 2 or 5 times a power of ten.
    const qint64 raw = qMax<qint64>(1, (highest + 4) / 5);
    qint64 power = 1;
    while (power * 10 <= raw) power *= 10;
    for (const qint64 step : {1, 2, 5}) {
        if (step * power >= raw)
            return step * power;
    }
    return 10 * power;
}

QString UsageChart::svg(const QList<DailyUsage> &days, qint64 firstDay, int dayCount)
{
    QHash<qint64, DailyUsage> byDay;
    qint64 highest = 0;
    for (const DailyUsage &day : days) {
        byDay.insert(day.day, day);
        highest = qMax(highest, qMax(day.queries, day.downloads));
    }
    const qint64 step = niceStep(qMax<qint64>(highest, 1));
    // Enough steps to reach the highest bar, and at least one: highest 37 with step 10 gives 4
    // steps and a scale top of 40, so no bar rises above the top grid line.
    const int steps = int(qMax<qint64>(1, (highest + step - 1) / step));
    const qint64 scaleTop = step * steps;
    const double plotWidth = width - left - right;
    const double plotHeight = height - top - bottom;
    const double slot = plotWidth / dayCount;
    const double barWidth = qMax(1.0, slot * 0.36);
    // Maps a value to its y coordinate, 0 to the baseline at 266 and scaleTop to 12, because y
    // grows downwards in SVG.
    const auto yOf = [&](qint64 value) {
        return top + plotHeight * (1.0 - double(value) / scaleTop);
    };

    QString out =
        u"<svg class=\"chart\" viewBox=\"0 0 %1 %2\" role=\"img\" "
        "aria-labelledby=\"chart-title\" preserveAspectRatio=\"xMidYMid meet\">"
        "<title id=\"chart-title\">Günlük sorgu ve indirme sayıları</title>"_qs.arg(width)
            .arg(height);
    out += u"<g class=\"axis\">"_qs;
    for (int i = 0; i <= steps; ++i) {
        const qint64 value = step * i;
        const double y = yOf(value);
        out += u"<line class=\"grid\" x1=\"%1\" x2=\"%2\" y1=\"%3\" y2=\"%3\"/>"_qs.arg(
            fixed(left), fixed(width - right), fixed(y));
        out += u"<text x=\"%1\" y=\"%2\" text-anchor=\"end\">%3</text>"_qs.arg(
            fixed(left - 8), fixed(y + 4), Html::number(value));
    }
    // A date under every n-th day, so that at most twelve fit.
    const int labelEvery = qMax(1, (dayCount + 11) / 12);
    for (int i = 0; i < dayCount; i += labelEvery) {
        out += u"<text x=\"%1\" y=\"%2\" text-anchor=\"middle\">%3</text>"_qs.arg(
            fixed(left + slot * (i + 0.5)), fixed(height - 10), dayLabel(firstDay + i));
    }
    out += u"</g><g class=\"bars\">"_qs;
    for (int i = 0; i < dayCount; ++i) {
        const auto found = byDay.constFind(firstDay + i);
        if (found == byDay.cend())
            continue;
        const DailyUsage &day = *found;
        const QString date = dayLabel(day.day);
        const double centre = left + slot * (i + 0.5);
        // Stacks the succeeded part on the baseline and the failed part above it; a zero total
        // draws nothing, and either part is left out when it is empty.
        const auto bar = [&](double x, qint64 total, qint64 succeeded, const char *okClass,
                             const QString &what) {
            if (total <= 0)
                return;
            const qint64 failed = total - succeeded;
            const QString title = u"%1: %2 %3, %4 başarısız"_qs.arg(date, Html::number(total), what,
                                                                    Html::number(failed));
            if (succeeded > 0)
                out += rect(x, yOf(succeeded), barWidth, yOf(0) - yOf(succeeded), okClass, title);
            if (failed > 0)
                out +=
                    rect(x, yOf(total), barWidth, yOf(succeeded) - yOf(total), "bar-fail", title);
        };
        // The query bar sits left of the slot's centre and the download bar right of it, with one
        // unit of space on each side of the centre.
        bar(centre - barWidth - 1, day.queries, day.queriesSucceeded, "bar-q", u"sorgu"_qs);
        bar(centre + 1, day.downloads, day.downloadsSucceeded, "bar-d", u"indirme"_qs);
    }
    out += u"</g><line class=\"baseline\" x1=\"%1\" x2=\"%2\" y1=\"%3\" y2=\"%3\"/></svg>"_qs.arg(
        fixed(left), fixed(width - right), fixed(yOf(0)));
    return out;
}
