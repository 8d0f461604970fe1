// The national-grid options of zemvista-cli: a zone given as "tm", "tm:30" or "tm:TM30" (the
// centroid's zone, or one next to it), and the parcel's survey in that zone.
#pragma once

#include <parcelfeature.h>
#include <parcelsurvey.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

struct ZoneChoice
{
    // Absent: the zone of the outline's centroid.
    std::optional<TmZone> zone;
};

// What follows "tm" or "dxf-tm": nothing, or ":" and a central meridian with or without "TM".
[[nodiscard]] std::optional<ZoneChoice> parseZoneChoice(QStringView afterTm);

// The survey of the answer's outline in the chosen zone, or the text of the failure ("Geometri
// yok", a zone that is not next to the outline's own, PROJ's error).
[[nodiscard]] std::variant<ParcelSurvey, QString> surveyOf(const ParcelFeature &feature,
                                                           const ZoneChoice &choice);
