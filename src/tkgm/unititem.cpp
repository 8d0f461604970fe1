#include "unititem.h"

std::optional<QPointF> pointsCentroid(const UnitItem &item)
{
    if (!item.hasPoints())
        return std::nullopt;
    double sumX = 0;
    double sumY = 0;
    for (const QPointF &point : *item.points) {
        sumX += point.x();
        sumY += point.y();
    }
    const auto count = double(item.points->size());
    return QPointF(sumX / count, sumY / count);
}
