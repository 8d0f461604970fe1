// The corner table as the user takes it away: corner number, Y and X in the zone in metres
// with 2 decimals (the Turkish survey convention: Y east, X north), latitude and longitude in
// degrees with 8 decimals, the point as the decimal mark.
#pragma once

#include <parcelsurvey.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

class CornerTable final
{
public:
    // "Y TM30 (m)" and so on, in column order.
    [[nodiscard]] static QStringList headers(const TmZone &zone);
    // One corner's five cells, in column order.
    [[nodiscard]] static QStringList cells(const SurveyCorner &corner);

    // Tab-separated with a header row, LF line ends: pastes into a spreadsheet as columns.
    [[nodiscard]] static QString tsv(const ParcelSurvey &survey);
    // RFC 4180: comma-separated, CR LF line ends, UTF-8 with a byte-order mark so that
    // spreadsheets on Windows read the Turkish letters of the header.
    [[nodiscard]] static QByteArray csv(const ParcelSurvey &survey);

    [[nodiscard]] static QString metres(double value);
    [[nodiscard]] static QString degrees(double value);
};
