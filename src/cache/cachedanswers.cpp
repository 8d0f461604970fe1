/*
 * Wraps the registry client's list, parcel query and file download so that each good answer is
 * written to the answer cache under its request address. A kept answer comes back only when the
 * failure is a daily-limit refusal or a transfer error. Lists are stored as compact JSON arrays of
 * id, name and optional points. Records are stored as the record's own JSON object with a
 * MultiPolygon under "geometry", and files as raw bytes with their name. Each coroutine holds the
 * cache through a QPointer, and on a miss or any other failure the original exception is rethrown.
 */
#include "cachedanswers.h"

#include "cachelog.h"

#include <httpexception.h>
#include <tkgmapiexception.h>
#include <tkgmgate.h>
#include <transfererror.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Each item becomes {"id","name"}, plus "points" as [x, y] pairs only when the item has points, so
// unitListFromJson leaves points unset for an item that had none.
QByteArray unitListJson(const QList<UnitItem> &items)
{
    QJsonArray array;
    for (const UnitItem &item : items) {
        QJsonObject entry{{u"id"_s, item.id}, {u"name"_s, item.name}};
        if (item.points) {
            QJsonArray points;
            for (const QPointF &point : *item.points)
                points.append(QJsonArray{point.x(), point.y()});
            entry.insert(u"points"_s, points);
        }
        array.append(entry);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Returns nullopt only when the bytes are not a JSON array; a missing field reads as an empty
// string and a non-object entry as an empty item, so a partly damaged list still comes back.
std::optional<QList<UnitItem>> unitListFromJson(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<UnitItem> items;
    const QJsonArray array = document.array();
    items.reserve(array.size());
    for (const QJsonValue &value : array) {
        const QJsonObject entry = value.toObject();
        UnitItem item;
        item.id = entry.value(u"id"_s).toString();
        item.name = entry.value(u"name"_s).toString();
        // A point with fewer than two numbers gets 0 for what is missing, since indexing past a
        // JSON array's end yields an undefined value.
        if (const QJsonValue points = entry.value(u"points"_s); points.isArray()) {
            QList<QPointF> list;
            for (const QJsonValue &point : points.toArray())
                list.append(QPointF(point[0].toDouble(), point[1].toDouble()));
            item.points = std::move(list);
        }
        items.append(std::move(item));
    }
    return items;
}

// Kept beside the record's own fields, which ParcelRecord::fromJson reads by name.
const QLatin1String geometryKey("geometry");

// Corners go out as [lon, lat]; a three-corner ring a, b, c gives the four positions a, b, c, a.
QJsonArray ringJson(const GeoRing &ring)
{
    QJsonArray positions;
    for (const GeoPoint &corner : ring) positions.append(QJsonArray{corner.lon, corner.lat});
    if (!ring.empty())  // GeoJSON repeats the first corner last
        positions.append(QJsonArray{ring.front().lon, ring.front().lat});
    return positions;
}

// A MultiPolygon whatever the answer's type: readGeometry takes it back to the same outline.
QJsonObject geoJson(const ParcelGeometry &geometry)
{
    // Each polygon becomes one array whose first ring is the outer one and whose remaining rings
    // are its holes.
    QJsonArray polygons;
    for (const GeoPolygon &polygon : geometry.polygons) {
        QJsonArray rings{ringJson(polygon.outer)};
        for (const GeoRing &hole : polygon.holes) rings.append(ringJson(hole));
        polygons.append(rings);
    }
    return QJsonObject{{QLatin1String("type"), QLatin1String("MultiPolygon")},
                       {QLatin1String("coordinates"), polygons}};
}
}  // namespace

// Sorts the failure by rethrowing it: a TkgmApiException counts only when it is the daily-limit
// refusal, every TransferError counts, and any other type gives false.
bool cacheMayAnswer(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TkgmApiException &refusal) {
        return refusal.isDailyLimit();
    } catch (const TransferError &) {
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<UnitListAnswer> cachedUnitList(AnswerCache &cache, const QString &url)
{
    const std::optional<CachedAnswer> kept = cache.find(AnswerKind::List, url);
    if (!kept)
        return std::nullopt;
    // A kept list that no longer parses counts as a miss, with a warning, so the caller falls back
    // to the original failure.
    std::optional<QList<UnitItem>> items = unitListFromJson(kept->data);
    if (!items) {
        qCWarning(lcCache) << "kept list for" << url << "is not readable";
        return std::nullopt;
    }
    return UnitListAnswer{std::move(*items), kept->storedAt};
}

void keepUnitList(AnswerCache &cache, const QString &url, const QList<UnitItem> &items)
{
    cache.store(AnswerKind::List, url, unitListJson(items));
}

std::optional<ParcelAnswer> cachedParcel(AnswerCache &cache, const QString &url)
{
    const std::optional<CachedAnswer> kept = cache.find(AnswerKind::Record, url);
    if (!kept)
        return std::nullopt;
    // Only the top level is checked here; the fields are read by ParcelRecord::fromJson, and
    // readGeometry gets an undefined value when no geometry was kept.
    const QJsonDocument document = QJsonDocument::fromJson(kept->data);
    if (!document.isObject()) {
        qCWarning(lcCache) << "kept record for" << url << "is not readable";
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    return ParcelAnswer{ParcelRecord::fromJson(object),
                        ParcelFeature::readGeometry(object.value(geometryKey)), kept->storedAt};
}

void keepParcel(AnswerCache &cache, const QString &url, const ParcelRecord &record,
                const std::optional<ParcelGeometry> &geometry)
{
    QJsonObject object = record.toJson();
    if (geometry)
        object.insert(geometryKey, geoJson(*geometry));
    cache.store(AnswerKind::Record, url, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QCoro::Task<UnitListAnswer> listUnitsOrCached(TkgmClient *client, AnswerCache *cacheObject,
                                              UnitLevel level, QString parentId)
{
    // The address is built before the request, so the answer is stored and later looked up under
    // the same key the client fetches.
    const QString url = client->listUrl(level, parentId);
    // Lets the coroutine notice that the cache was destroyed while it waited at co_await; a null
    // cache from the start simply turns caching off.
    const QPointer<AnswerCache> cache(cacheObject);
    std::exception_ptr failure;
    UnitListAnswer answer;
    // Capturing the failure lets the fallback run after the try block and still rethrow the
    // original exception unchanged.
    try {
        answer.items = co_await client->list(level, parentId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (cache)
            keepUnitList(*cache, url, answer.items);
        co_return answer;
    }
    // On a miss, or for a failure cacheMayAnswer rejects, the registry's own exception reaches the
    // caller.
    if (cache && cacheMayAnswer(failure)) {
        if (std::optional<UnitListAnswer> kept = cachedUnitList(*cache, url)) {
            // cachedUnitList always fills cachedAt, so it can be dereferenced here.
            qCInfo(lcCache) << "list" << url << "from the cache of" << *kept->cachedAt;
            co_return std::move(*kept);
        }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<ParcelAnswer> queryParcelOrCached(TkgmClient *client, AnswerCache *cacheObject,
                                              qint64 neighbourhoodId, QString ada, QString parsel)
{
    const QString url = client->parcelQueryUrl(neighbourhoodId, ada, parsel);
    const QPointer<AnswerCache> cache(cacheObject);
    std::exception_ptr failure;
    ParcelAnswer answer;
    try {
        ParcelFeature feature = co_await client->queryParcelFeature(neighbourhoodId, ada, parsel);
        answer.record = std::move(feature.record);
        answer.geometry = std::move(feature.geometry);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (cache)
            keepParcel(*cache, url, answer.record, answer.geometry);
        co_return answer;
    }
    if (cache && cacheMayAnswer(failure)) {
        if (std::optional<ParcelAnswer> kept = cachedParcel(*cache, url)) {
            qCInfo(lcCache) << "record" << url << "from the cache of" << *kept->cachedAt;
            // Rethrown once more only to read its what() text into registryError beside the kept
            // record.
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception &error) {
                kept->registryError = QString::fromUtf8(error.what());
            }
            co_return std::move(*kept);
        }
    }
    std::rethrow_exception(failure);
}

// A refused download arrives as an HttpException rather than a TkgmApiException, so the daily
// limit is recognised by decoding the body and comparing its message with tkgmDailyLimitMessage.
bool cacheMayAnswerDownload(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpException &refusal) {
        return tkgmErrorMessage(decodeTkgmBody(refusal.body())) == tkgmDailyLimitMessage;
    } catch (const TransferError &) {
        return true;
    } catch (...) {
        return false;
    }
}

QCoro::Task<FileAnswer> fetchFileOrCached(FileOutput *output, AnswerCache *cacheObject,
                                          FetchRequest request)
{
    // Copied first because request is moved into fetchFile below.
    const QString url = request.url;
    const QPointer<AnswerCache> cache(cacheObject);
    std::exception_ptr failure;
    FileAnswer answer;
    try {
        answer.file = co_await output->fetchFile(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The name is kept with the bytes, so a kept file comes back under the name it arrived
        // with.
        if (cache)
            cache->store(AnswerKind::File, url, answer.file.bytes, answer.file.fileName);
        co_return answer;
    }
    if (cache && cacheMayAnswerDownload(failure)) {
        if (const std::optional<CachedAnswer> kept = cache->find(AnswerKind::File, url)) {
            qCInfo(lcCache) << "file" << url << "from the cache of" << kept->storedAt;
            // Files need no decoding: the kept name and bytes return as stored, with storedAt as
            // cachedAt.
            co_return FileAnswer{FetchedFile{kept->name, kept->data}, kept->storedAt};
        }
    }
    std::rethrow_exception(failure);
}
