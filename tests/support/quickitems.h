// Looking up items of a loaded QML scene in tests.
#pragma once

#include <QAccessible>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QWindow>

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

// Every name in a window's accessibility tree, as a screen reader walks it. Controls only
// join the tree once an accessibility bridge is active; the caller switches it on
// (QAccessible::setActive) when that matters.
inline QStringList accessibleNames(QWindow *window)
{
    QStringList names;
    QList<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(window)};
    while (!pending.isEmpty()) {
        QAccessibleInterface *node = pending.takeFirst();
        if (!node)
            continue;
        if (const QString name = node->text(QAccessible::Name); !name.isEmpty())
            names.append(name);
        for (int i = 0; i < node->childCount(); ++i) pending.append(node->child(i));
    }
    return names;
}
