// One entry of a land-registry or MAKS unit list, as the pickers show it.
#pragma once

#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QString>

#include <optional>

struct UnitItem
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(bool hasPoints READ hasPoints CONSTANT)

public:
    // The registry's identifier as text (the number 34 becomes "34"); empty when absent.
    QString id;
    QString name;
    // Every position of the entry's geometry in document order: x is the first value of a
    // position, y the second (longitude, latitude in GeoJSON order). Absent when none was found.
    std::optional<QList<QPointF>> points;

    [[nodiscard]] bool hasPoints() const { return points.has_value() && !points->isEmpty(); }
    // Two items denote the same unit when their ids are equal.
    [[nodiscard]] bool sameUnit(const UnitItem &other) const { return id == other.id; }
};

Q_DECLARE_METATYPE(UnitItem)

// Arithmetic mean of all points; absent when there are none.
[[nodiscard]] std::optional<QPointF> pointsCentroid(const UnitItem &item);
