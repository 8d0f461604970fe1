// Reading unit list answers (administrative and MAKS levels) into sorted UnitItems.
// Malformed entries throw TkgmTypeError.
#pragma once

#include "unititem.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointF>

// The entries of a FeatureCollection or of a bare array, read and sorted by name; any
// other value gives an empty list. Elements that are not objects are skipped.
[[nodiscard]] QList<UnitItem> readUnitList(const QJsonValue &value);

[[nodiscard]] UnitItem unitItemFromJson(const QJsonObject &entry);

// Every position in a (nested) GeoJSON coordinates value, depth first, in document order.
[[nodiscard]] QList<QPointF> collectPoints(const QJsonValue &coordinates);
