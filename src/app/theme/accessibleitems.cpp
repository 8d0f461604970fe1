#include "accessibleitems.h"

#include "accessiblestate.h"

#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace {

class AccessibleItem final : public QAccessibleQuickItem
{
public:
    explicit AccessibleItem(QQuickItem *item);

    [[nodiscard]] QAccessible::State state() const override;
    [[nodiscard]] QString text(QAccessible::Text type) const override;
};

QAccessibleInterface *accessibleItemFactory(const QString &className, QObject *object)
{
    // Asked for every class of the object from the most derived one up; Qt Quick's own
    // factory answers at QQuickItem, and this one is asked first.
    if (className != QLatin1String("QQuickItem"))
        return nullptr;
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible)
        return nullptr;
    return new AccessibleItem(item);
}

AccessibleItem::AccessibleItem(QQuickItem *item) : QAccessibleQuickItem(item)
{
    QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
        if (!QAccessible::isActive())
            return;
        QAccessible::State changed;
        changed.disabled = true;
        QAccessibleStateChangeEvent event(item, changed);
        QAccessible::updateAccessibility(&event);
    });
}

QAccessible::State AccessibleItem::state() const
{
    QAccessible::State state = QAccessibleQuickItem::state();
    if (!item()->isEnabled()) {
        state.disabled = true;
        state.focusable = false;
    }
    if (const AccessibleState *extra = AccessibleState::of(item())) {
        if (extra->isBusy())
            state.busy = true;
        if (extra->isActiveDescendant())
            state.focused = true;
    }
    return state;
}

QString AccessibleItem::text(QAccessible::Text type) const
{
    // Qt 6.4 hands the typed text of a hidden password to anyone on the accessibility bus;
    // what is on screen (the mask) is what assistive technology may read.
    if (type == QAccessible::Value && QAccessibleQuickItem::state().passwordEdit)
        return item()->property("displayText").toString();
    // Qt 6.4 also withholds the name of a hidden password field: the field names itself.
    if (type == QAccessible::Name && QAccessibleQuickItem::state().passwordEdit) {
        if (const AccessibleState *extra = AccessibleState::of(item()))
            return extra->passwordFieldName();
    }
    return QAccessibleQuickItem::text(type);
}

}  // namespace

void installAccessibleItems()
{
    QAccessible::installFactory(&accessibleItemFactory);
}
