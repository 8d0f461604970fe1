// Whether the desktop asks programs to keep motion to what is needed. Qt 6.4 does not tell,
// so it is read where Linux desktops publish it: the desktop portal's settings (the standard
// org.freedesktop.appearance reduced-motion, GNOME's enable-animations and KDE's
// AnimationDurationFactor, which its portals pass on), once at start and on every change.
// Without a session bus or a portal, nothing is asked for.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

class MotionPreference : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reduced READ reduced NOTIFY reducedChanged)

public:
    // Asks the portal unless `askDesktop` is false (tests give the settings themselves).
    explicit MotionPreference(QObject *parent = nullptr, bool askDesktop = true);

    [[nodiscard]] bool reduced() const;
    // One setting as the portal gives it; settings of no concern are ignored.
    void apply(const QString &group, const QString &key, const QVariant &value);

Q_SIGNALS:
    void reducedChanged();

private:
    void askPortal();

    // Each desktop's own word, absent until it has said something.
    std::optional<bool> m_appearance;
    std::optional<bool> m_gnome;
    std::optional<bool> m_kde;
};
