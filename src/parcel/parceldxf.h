// The parcel's outline as a DXF drawing in the national grid (drawing X = Y easting, drawing
// Y = X northing, metres): closed boundaries on layer PARSEL, holes on PARSEL_BOSLUK, the
// corner numbers beside their corners on KOSE_NO, and ada / parsel, the place and the zone as
// text on YAZI, below the outline.
#pragma once

#include <parcelrecord.h>
#include <parcelsurvey.h>

#include <QByteArray>

class ParcelDxf final
{
public:
    static inline const char *const outlineLayer = "PARSEL";
    static inline const char *const holeLayer = "PARSEL_BOSLUK";
    static inline const char *const numberLayer = "KOSE_NO";
    static inline const char *const textLayer = "YAZI";

    [[nodiscard]] static QByteArray write(const ParcelRecord &record, const ParcelSurvey &survey);
    // The height of the corner numbers: a round length about 1/40 of the outline's larger side.
    [[nodiscard]] static double numberHeight(const ParcelSurvey &survey);
};
