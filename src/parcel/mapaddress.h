// The address of a point on OpenStreetMap's web map, for the user's browser: a marker at the
// point and the map centred on it. Nothing is fetched by the program.
#pragma once

#include <parcelgeometry.h>

#include <QUrl>

// https://www.openstreetmap.org/?mlat=LAT&mlon=LON#map=ZOOM/LAT/LON, 7 decimals (about 1 cm).
[[nodiscard]] QUrl openStreetMapUrl(const GeoPoint &point, int zoom = 18);
