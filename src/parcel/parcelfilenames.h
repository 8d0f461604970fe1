// Names of the files made from a parcel, after the download naming
// ("tkgm-parsel-<mahalleId>-<adaNo>-<parselNo>"), or "tkgm-parsel" when the record lacks
// the identifiers: these files need only the outline.
#pragma once

#include <parcelrecord.h>
#include <tmzone.h>

#include <QString>

class ParcelFileNames final
{
public:
    // tkgm-parsel-812-7-202-tm30.dxf
    [[nodiscard]] static QString nationalGridDxf(const ParcelRecord &record, const TmZone &zone);
    // tkgm-parsel-812-7-202-koseler-tm30.csv
    [[nodiscard]] static QString cornerCsv(const ParcelRecord &record, const TmZone &zone);
    // tkgm-parsel-812-7-202-rapor.pdf
    [[nodiscard]] static QString report(const ParcelRecord &record);

private:
    [[nodiscard]] static QString base(const ParcelRecord &record);
};
