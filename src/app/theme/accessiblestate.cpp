#include "accessiblestate.h"

#include <QAccessible>
#include <QQmlEngine>

AccessibleState::AccessibleState(QObject *item) : QObject(item) {}

AccessibleState *AccessibleState::qmlAttachedProperties(QObject *item)
{
    return new AccessibleState(item);
}

const AccessibleState *AccessibleState::of(const QObject *item)
{
    return qobject_cast<AccessibleState *>(
        qmlAttachedPropertiesObject<AccessibleState>(const_cast<QObject *>(item), false));
}

void AccessibleState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.busy = true;
        QAccessibleStateChangeEvent event(parent(), changed);
        QAccessible::updateAccessibility(&event);
    }
}

void AccessibleState::setActiveDescendant(bool active)
{
    if (active == m_activeDescendant)
        return;
    m_activeDescendant = active;
    Q_EMIT activeDescendantChanged();
    // Told as a move of the focus: that is what screen readers follow and read.
    if (active && QAccessible::isActive()) {
        QAccessibleEvent event(parent(), QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void AccessibleState::setPasswordFieldName(const QString &name)
{
    if (name == m_passwordFieldName)
        return;
    m_passwordFieldName = name;
    Q_EMIT passwordFieldNameChanged();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(parent(), QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}
