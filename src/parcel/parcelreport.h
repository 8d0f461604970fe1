// The parcel report: an A4 document with the registry attributes, the measured areas, the
// outline at a standard scale (written on it, with a scale bar, north and the corner numbers),
// the corner table, the zone, the query date and the data source. Painted on any paged device:
// a PDF (QPdfWriter) or a printer.
#pragma once

#include <parcelrecord.h>
#include <parcelsurvey.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>

class QPagedPaintDevice;
class QPainter;

class ParcelReport final
{
public:
    static inline const QString title = QStringLiteral("Parsel Raporu");
    // The outline's frame on the first page, millimetres.
    static constexpr double drawingWidthMm = 180;
    static constexpr double drawingHeightMm = 105;
    // Room kept free inside the frame round the outline, millimetres: for the corner numbers,
    // and on the right and at the bottom for the north arrow, the scale bar and the scale.
    static constexpr double drawingInsetMm = 8;
    static constexpr double drawingInsetRightMm = 14;
    static constexpr double drawingInsetBottomMm = 14;

    ParcelReport(ParcelRecord record, ParcelSurvey survey, QDateTime queriedAt, QString dataSource);

    // 500 for 1:500: the largest standard scale at which the outline fits its frame.
    [[nodiscard]] long long scaleDenominator() const;
    [[nodiscard]] int pageCount() const;

    // Paints every page, A4 portrait, on a device the caller has set up (its page layout is
    // set here). False when the device cannot be painted on.
    bool paint(QPagedPaintDevice &device) const;
    // The report as a PDF file.
    [[nodiscard]] QByteArray pdf() const;

private:
    struct Pages;
    [[nodiscard]] Pages paginate() const;

    ParcelRecord m_record;
    ParcelSurvey m_survey;
    QDateTime m_queriedAt;
    QString m_dataSource;
};
