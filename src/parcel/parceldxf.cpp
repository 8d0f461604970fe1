/*
 * Writes the parcel drawing through DxfWriter: first the layers, then each ring as a closed
 * polyline with its corner numbers, then up to three centred text lines below the outline. Points
 * go in as (easting, northing). numberHeight sizes every text from the outline's extent, so labels
 * scale with the parcel.
 */
#include "parceldxf.h"

#include "parcelattributes.h"

#include <dxfwriter.h>
#include <mapscale.h>

#include <algorithm>
#include <cmath>

namespace {

// The plain mean of the ring's points. An empty list returns the default-built point unchanged
// instead of dividing by zero.
GridPoint meanOf(const std::vector<GridPoint> &points)
{
    GridPoint mean;
    for (const GridPoint &p : points) {
        mean.y += p.y;
        mean.x += p.x;
    }
    if (!points.empty()) {
        mean.y /= double(points.size());
        mean.x /= double(points.size());
    }
    return mean;
}

}  // namespace

double ParcelDxf::numberHeight(const ParcelSurvey &survey)
{
    const double side = std::max(survey.bounds.width(), survey.bounds.height());
    // For a 200 m larger side, 200 / 40 = 5 goes to roundLengthAtMost. The 0.01 floor keeps tiny
    // outlines legible, and a zero-size outline falls back to 1.0.
    return side > 0 ? roundLengthAtMost(std::max(side / 40, 0.01)) : 1.0;
}

QByteArray ParcelDxf::write(const ParcelRecord &record, const ParcelSurvey &survey)
{
    DxfWriter writer;
    writer.addLayer(outlineLayer, 7);
    writer.addLayer(holeLayer, 1);
    writer.addLayer(numberLayer, 3);
    writer.addLayer(textLayer, 7);

    const double height = numberHeight(survey);
    for (const SurveyRing &ring : survey.rings) {
        std::vector<DxfPoint> points;
        points.reserve(ring.points.size());
        // Drawing X takes the easting y and drawing Y the northing x.
        for (const GridPoint &p : ring.points) points.push_back({p.y, p.x});
        writer.addPolyline(ring.hole ? holeLayer : outlineLayer, std::move(points), true);

        // Each number stands off its corner, away from the middle of its boundary.
        const GridPoint middle = meanOf(ring.points);
        // Numbers run from the ring's firstNumber upward in point order.
        for (std::size_t i = 0; i < ring.points.size(); ++i) {
            const GridPoint &p = ring.points[i];
            // Unit vector from the ring's mean to the corner. A corner at the mean gets no outward
            // push, only the fixed shift.
            const double dy = p.y - middle.y, dx = p.x - middle.x;
            const double length = std::hypot(dy, dx);
            const double ey = length > 0 ? dy / length : 0, ex = length > 0 ? dx / length : 0;
            // 0.8 heights outward, then shifted by 0.3 heights toward lower easting and 0.5 toward
            // lower northing.
            writer.addText(
                numberLayer,
                {p.y + ey * height * 0.8 - height * 0.3, p.x + ex * height * 0.8 - height * 0.5},
                height, std::to_string(ring.firstNumber + int(i)));
        }
    }

    // Below the outline, not at its centre, where a hole may be.
    const double centre = (survey.bounds.minY + survey.bounds.maxY) / 2;
    // Text starts 3.5 heights below the lowest northing, centred on the middle easting.
    double line = survey.bounds.minX - height * 3.5;
    writer.addText(textLayer, {centre, line}, height * 1.5,
                   (QStringLiteral("Ada ") + record.adaNo.value_or(QStringLiteral("-")) +
                    QStringLiteral(" Parsel ") + record.parselNo.value_or(QStringLiteral("-")))
                       .toStdString(),
                   DxfTextAlign::Centre);
    // The lines below the title are spaced 2.2 heights after the title and 1.8 after the place.
    line -= height * 2.2;
    const QString place = ParcelAttributes::place(record);
    // With no place names, the zone line moves up into the place line's spot.
    if (!place.isEmpty()) {
        writer.addText(textLayer, {centre, line}, height, place.toStdString(),
                       DxfTextAlign::Centre);
        line -= height * 1.8;
    }
    writer.addText(textLayer, {centre, line}, height, survey.zone.longName(), DxfTextAlign::Centre);
    return QByteArray::fromStdString(writer.write());
}
