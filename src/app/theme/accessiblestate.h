// Accessibility states that the Accessible attached type of Qt 6.4 cannot express, for the
// program's own controls: busy, the active descendant of a list whose keyboard focus
// stays in a search box, and the name of a hidden password field. Read by AccessibleItem; changes
// are told to assistive technology.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

class AccessibleState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Attached to items")
    QML_ATTACHED(AccessibleState)

    // A control or area still working: a query running, a list loading.
    Q_PROPERTY(bool busy READ isBusy WRITE setBusy NOTIFY busyChanged)
    // The row the arrow keys stand on while the keyboard focus stays in the search box above
    // it. Reported as focused, so a screen reader reads each row the arrows reach.
    Q_PROPERTY(bool activeDescendant READ isActiveDescendant WRITE setActiveDescendant NOTIFY
                   activeDescendantChanged)
    // The name of a password field, for while its text is hidden: Qt 6.4 then withholds the
    // field's Accessible.name, and a screen reader could not tell which field it is in.
    Q_PROPERTY(QString passwordFieldName READ passwordFieldName WRITE setPasswordFieldName NOTIFY
                   passwordFieldNameChanged)

public:
    explicit AccessibleState(QObject *item);

    static AccessibleState *qmlAttachedProperties(QObject *item);
    // The states attached to an item, or null when it has none.
    [[nodiscard]] static const AccessibleState *of(const QObject *item);

    [[nodiscard]] bool isBusy() const { return m_busy; }
    void setBusy(bool busy);
    [[nodiscard]] bool isActiveDescendant() const { return m_activeDescendant; }
    void setActiveDescendant(bool active);
    [[nodiscard]] QString passwordFieldName() const { return m_passwordFieldName; }
    void setPasswordFieldName(const QString &name);

Q_SIGNALS:
    void busyChanged();
    void activeDescendantChanged();
    void passwordFieldNameChanged();

private:
    bool m_busy = false;
    bool m_activeDescendant = false;
    QString m_passwordFieldName;
};
