// Holds the land registry's response gate and record reading to their promises for any body:
// an answer is a JSON value or a TkgmApiException, never anything else; a list is read or
// fails with TkgmTypeError; a parcel record read from an object survives the trip through its
// own JSON form unchanged; an outline read from the geometry has closed rings of at least
// three corners within ±180 / ±90, no more corners than the limit, and a finite centroid and
// geodesic area.
#include <geodesicmeasure.h>
#include <parcelfeature.h>
#include <parcelrecord.h>
#include <tkgmapiexception.h>
#include <tkgmgate.h>
#include <tkgmtypeerror.h>
#include <unitlist.h>

#include <QJsonObject>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QString statusMessage(int code, const QString &classification)
{
    return QString::number(code) + QStringLiteral(": ") + classification;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first byte picks the status: mostly 200, sometimes another.
    if (size == 0)
        return 0;
    const int status = data[0] < 224 ? 200 : 400 + data[0] - 224;
    const TkgmResponse response{
        status, QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1))};

    QJsonValue value;
    try {
        value = acceptTkgmResponse(response, statusMessage);
    } catch (const TkgmApiException &) {
        return 0;
    }
    try {
        [[maybe_unused]] const QList<UnitItem> items = readUnitList(value);
    } catch (const TkgmTypeError &) {
    }
    const QJsonValue properties = value.toObject().value(QLatin1String("properties"));
    const QJsonObject source = properties.isObject() ? properties.toObject() : value.toObject();
    const ParcelRecord record = ParcelRecord::fromJson(source);
    if (!(ParcelRecord::fromJson(record.toJson()) == record)) {
        std::fprintf(stderr, "invariant broken: record changed on its own JSON form\n");
        std::abort();
    }

    const QJsonValue geometry = value.toObject().value(QLatin1String("geometry"));
    if (const std::optional<ParcelGeometry> outline =
            ParcelFeature::readGeometry(geometry.isUndefined() ? value : geometry)) {
        if (outline->polygons.empty() || outline->cornerCount() > ParcelFeature::cornerLimit)
            std::abort();
        for (const GeoRing *ring : outline->rings()) {
            if (ring->size() < 3)
                std::abort();
            for (const GeoPoint &point : *ring) {
                if (!(std::abs(point.lon) <= 180) || !(std::abs(point.lat) <= 90))
                    std::abort();
            }
        }
        const GeoPoint centre = outline->centroid();
        const GeodesicMeasure measure = GeodesicMeasure::of(*outline);
        if (!std::isfinite(centre.lon) || !std::isfinite(centre.lat) ||
            !std::isfinite(measure.area) || !(measure.perimeter >= 0)) {
            std::fprintf(stderr, "invariant broken: outline without a finite centre or area\n");
            std::abort();
        }
    }
    return 0;
}
