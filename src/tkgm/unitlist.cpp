#include "unitlist.h"

#include "textrules.h"
#include "tkgmtypeerror.h"

#include <QJsonArray>

namespace {

// Where a name may be found, in order of preference; streets and door numbers carry theirs
// under their own keys.
constexpr const char *nameKeys[] = {"text", "Text",   "ad",        "Ad",    "name",
                                    "ilAd", "ilceAd", "mahalleAd", "yolAd", "numarataj"};

std::optional<QJsonValue> firstPresent(const QJsonObject &object,
                                       std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isUndefined() && !value.isNull())
            return value;
    }
    return std::nullopt;
}

void collectPointsInto(const QJsonValue &value, QList<QPointF> &points)
{
    if (!value.isArray())
        return;
    const QJsonArray array = value.toArray();
    if (!array.isEmpty() && array.first().isDouble()) {
        if (array.size() < 2)
            return;
        if (!array.at(1).isDouble())
            throw TkgmTypeError(QStringLiteral("position's second element is not a number: ") +
                                jsonValueText(array.at(1)).value_or(QStringLiteral("null")));
        points.append(QPointF(array.at(0).toDouble(), array.at(1).toDouble()));
        return;
    }
    for (const QJsonValue &element : array) collectPointsInto(element, points);
}

}  // namespace

QList<QPointF> collectPoints(const QJsonValue &coordinates)
{
    QList<QPointF> points;
    collectPointsInto(coordinates, points);
    return points;
}

UnitItem unitItemFromJson(const QJsonObject &entry)
{
    const QJsonValue propertiesValue = entry.value(QLatin1String("properties"));
    QJsonObject properties;
    if (propertiesValue.isObject())
        properties = propertiesValue.toObject();
    else if (propertiesValue.isUndefined() || propertiesValue.isNull())
        properties = entry;
    else
        throw TkgmTypeError(QStringLiteral("\"properties\" is neither an object nor null: ") +
                            jsonValueText(propertiesValue).value_or(QString()));

    UnitItem item;
    std::optional<QJsonValue> id = firstPresent(properties, {"id", "Id"});
    if (!id)
        id = firstPresent(entry, {"id"});
    if (id)
        item.id = jsonValueText(*id).value_or(QString());

    for (const char *key : nameKeys) {
        if (const auto name = firstPresent(properties, {key})) {
            item.name = jsonValueText(*name).value_or(QString());
            break;
        }
    }

    const QJsonValue geometry = entry.value(QLatin1String("geometry"));
    if (geometry.isObject()) {
        QList<QPointF> points =
            collectPoints(geometry.toObject().value(QLatin1String("coordinates")));
        if (!points.isEmpty())
            item.points = std::move(points);
    }
    return item;
}

QList<UnitItem> readUnitList(const QJsonValue &value)
{
    QJsonArray entries;
    const QJsonValue features = value.toObject().value(QLatin1String("features"));
    if (value.isObject() && features.isArray())
        entries = features.toArray();
    else if (value.isArray())
        entries = value.toArray();

    QList<UnitItem> items;
    items.reserve(entries.size());
    for (const QJsonValue &entry : entries) {
        if (entry.isObject())
            items.append(unitItemFromJson(entry.toObject()));
    }
    sortUnitItemsByName(items);
    return items;
}
