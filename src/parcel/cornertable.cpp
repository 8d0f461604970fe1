/*
 * Makes the corner table's rows once, through headers and cells, and both export forms join them.
 * tsv is for the clipboard; csv is for a file and starts with a byte-order mark. Numbers go
 * through formatFixed, so the decimals are fixed per column.
 */
#include "cornertable.h"

#include <dxfnumber.h>

QStringList CornerTable::headers(const TmZone &zone)
{
    const QString name = QString::fromStdString(zone.name());
    return {QStringLiteral("No"), QStringLiteral("Y ") + name + QStringLiteral(" (m)"),
            QStringLiteral("X ") + name + QStringLiteral(" (m)"), QStringLiteral("Enlem (°)"),
            QStringLiteral("Boylam (°)")};
}

QStringList CornerTable::cells(const SurveyCorner &corner)
{
    return {QString::number(corner.number), metres(corner.grid.y), metres(corner.grid.x),
            degrees(corner.geo.lat), degrees(corner.geo.lon)};
}

QString CornerTable::tsv(const ParcelSurvey &survey)
{
    // The header row, then one line per corner in survey order; every line, the last too, ends in
    // LF.
    QString text = headers(survey.zone).join(u'\t') + u'\n';
    for (const SurveyCorner &corner : survey.corners) text += cells(corner).join(u'\t') + u'\n';
    return text;
}

QByteArray CornerTable::csv(const ParcelSurvey &survey)
{
    // No cell holds a comma, a quote or a line break, so none needs quoting.
    QByteArray bytes = "\xEF\xBB\xBF";
    // The byte-order mark comes first, then the header row, encoded as UTF-8 so the Turkish
    // letters survive.
    bytes += headers(survey.zone).join(u',').toUtf8() + "\r\n";
    for (const SurveyCorner &corner : survey.corners)
        bytes += cells(corner).join(u',').toUtf8() + "\r\n";
    return bytes;
}

QString CornerTable::metres(double value)
{
    // Always two decimals, so 12.5 becomes "12.50".
    return QString::fromStdString(formatFixed(value, 2));
}

QString CornerTable::degrees(double value)
{
    return QString::fromStdString(formatFixed(value, 8));
}
