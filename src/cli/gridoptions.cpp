#include "gridoptions.h"

#include <nationalgrid.h>

#include <algorithm>
#include <exception>

std::optional<ZoneChoice> parseZoneChoice(QStringView afterTm)
{
    if (afterTm.isEmpty())
        return ZoneChoice{};
    if (!afterTm.startsWith(u':'))
        return std::nullopt;
    QStringView number = afterTm.mid(1);
    if (number.startsWith(u"tm", Qt::CaseInsensitive))
        number = number.mid(2);
    bool ok = false;
    const int meridian = number.toInt(&ok);
    const std::optional<TmZone> zone = ok ? TmZone::fromCentralMeridian(meridian) : std::nullopt;
    if (!zone)
        return std::nullopt;
    return ZoneChoice{zone};
}

std::variant<ParcelSurvey, QString> surveyOf(const ParcelFeature &feature, const ZoneChoice &choice)
{
    if (!feature.geometry)
        return QStringLiteral("Geometri yok");
    const TmZone own = TmZone::forLongitude(feature.geometry->centroid().lon);
    const std::vector<TmZone> allowed = own.withNeighbours();
    if (choice.zone && std::find(allowed.begin(), allowed.end(), *choice.zone) == allowed.end()) {
        QStringList names;
        for (const TmZone &zone : allowed) names.append(QString::fromStdString(zone.name()));
        return QStringLiteral("zemvista-cli: the parcel lies in %1; the zone may be one of %2")
            .arg(QString::fromStdString(own.name()), names.join(QStringLiteral(", ")));
    }
    try {
        NationalGrid grid;
        return ParcelSurvey::make(*feature.geometry, choice.zone, grid);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}
