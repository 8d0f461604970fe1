/*
 * Builds a survey from an outline: the centroid picks the automatic zone, the chosen zone fixes
 * every projection, and one pass over the rings numbers corners, projects them and grows the grid
 * bounds.
 */
#include "parcelsurvey.h"

#include <algorithm>

ParcelSurvey ParcelSurvey::make(const ParcelGeometry &geometry, std::optional<TmZone> zone,
                                NationalGrid &grid)
{
    ParcelSurvey survey;
    survey.centroid = geometry.centroid();
    survey.automaticZone = TmZone::forLongitude(survey.centroid.lon);
    survey.zone = zone.value_or(survey.automaticZone);
    survey.measure = GeodesicMeasure::of(geometry);

    // With no corners at all the bounds stay all zero.
    int number = 1;
    bool first = true;
    for (const GeoPolygon &polygon : geometry.polygons) {
        for (std::size_t r = 0; r <= polygon.holes.size(); ++r) {
            const GeoRing &ring = r == 0 ? polygon.outer : polygon.holes[r - 1];
            SurveyRing surveyRing;
            surveyRing.hole = r > 0;
            surveyRing.firstNumber = number;
            // Projected in ring order, so points[i] belongs to ring[i].
            surveyRing.points = grid.toGrid(survey.zone, ring);
            for (std::size_t i = 0; i < ring.size(); ++i) {
                const GridPoint &point = surveyRing.points[i];
                survey.corners.push_back({number++, ring[i], point, surveyRing.hole});
                // The first corner seeds the bounds, so the default zeros never widen them.
                if (first) {
                    survey.bounds = {point.y, point.x, point.y, point.x};
                    first = false;
                }
                survey.bounds.minY = std::min(survey.bounds.minY, point.y);
                survey.bounds.maxY = std::max(survey.bounds.maxY, point.y);
                survey.bounds.minX = std::min(survey.bounds.minX, point.x);
                survey.bounds.maxX = std::max(survey.bounds.maxX, point.x);
            }
            survey.rings.push_back(std::move(surveyRing));
        }
    }
    return survey;
}
