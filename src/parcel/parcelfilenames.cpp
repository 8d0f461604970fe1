/*
 * Derives every export name from the download file name for the record, with its ".dxf" cut off,
 * so all exports of one parcel share a stem. The zone's central meridian is added to the names of
 * the national grid files.
 */
#include "parcelfilenames.h"

#include <tkgmclient.h>

QString ParcelFileNames::base(const ParcelRecord &record)
{
    const std::optional<QString> name = TkgmClient::parcelFileName(record, QStringLiteral("dxf"));
    // chopped(4) drops ".dxf". Without the identifiers that name needs, the stem is "tkgm-parsel".
    return name ? name->chopped(4) : QStringLiteral("tkgm-parsel");
}

QString ParcelFileNames::nationalGridDxf(const ParcelRecord &record, const TmZone &zone)
{
    // A zone with central meridian 30 gives "...-tm30.dxf".
    return base(record) + QStringLiteral("-tm") + QString::number(zone.centralMeridian()) +
           QStringLiteral(".dxf");
}

QString ParcelFileNames::cornerCsv(const ParcelRecord &record, const TmZone &zone)
{
    return base(record) + QStringLiteral("-koseler-tm") + QString::number(zone.centralMeridian()) +
           QStringLiteral(".csv");
}

QString ParcelFileNames::report(const ParcelRecord &record)
{
    return base(record) + QStringLiteral("-rapor.pdf");
}
