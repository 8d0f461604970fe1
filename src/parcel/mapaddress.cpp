/*
 * Formats the point's coordinates to 7 decimals and fills them into the map address twice.
 */
#include "mapaddress.h"

#include <dxfnumber.h>

QUrl openStreetMapUrl(const GeoPoint &point, int zoom)
{
    const QString lat = QString::fromStdString(formatFixed(point.lat, 7));
    const QString lon = QString::fromStdString(formatFixed(point.lon, 7));
    // %1 and %2 appear in both the marker query and the map fragment.
    return QUrl(QStringLiteral("https://www.openstreetmap.org/?mlat=%1&mlon=%2#map=%3/%1/%2")
                    .arg(lat, lon, QString::number(zoom)));
}
