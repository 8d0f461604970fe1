// Looking up items of a loaded QML scene in tests.
#pragma once

#include <QQuickItem>
#include <QString>

// Popups and list rows are not QObject children of the window, so they are looked up in the
// tree of items; a hidden item (a page left behind, a closed popup) does not count.
inline QQuickItem *findVisibleItem(QQuickItem *item, const QString &objectName)
{
    if (item->objectName() == objectName && item->isVisible())
        return item;
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findVisibleItem(child, objectName))
            return found;
    }
    return nullptr;
}

// Every visible item of that name in the tree below `item`.
inline QList<QQuickItem *> findVisibleItems(QQuickItem *item, const QString &objectName)
{
    QList<QQuickItem *> found;
    if (!item->isVisible())
        return found;
    if (item->objectName() == objectName)
        found.append(item);
    const auto children = item->childItems();
    for (QQuickItem *child : children) found += findVisibleItems(child, objectName);
    return found;
}
