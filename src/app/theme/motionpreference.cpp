/*
 * Tracks whether the desktop asks for reduced motion by reading three portal settings groups over
 * the session bus. The constructor may call askPortal, which subscribes a SettingListener to
 * SettingChanged and sends one asynchronous ReadAll. Both the reply and every later signal feed
 * each setting through apply. apply keeps one optional flag per group, and reduced() ORs them, so
 * one desktop saying yes is enough. reducedChanged fires only when that OR flips, not for every
 * setting received.
 */
#include "motionpreference.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QStringList>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString gnomeGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kdeGroup = QStringLiteral("org.kde.kdeglobals.KDE");

// Portal values can arrive as a QDBusVariant inside a QVariant, so the loop peels wrappers until a
// plain value remains. A value that was never wrapped comes back as it is.
QVariant unwrapped(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// Receives the portal's SettingChanged signal, which QtDBus delivers to a slot only.
class SettingListener final : public QObject
{
    Q_OBJECT

public:
    // Parented to the preference, so the listener is deleted along with it.
    explicit SettingListener(MotionPreference *preference)
        : QObject(preference), m_preference(preference)
    {
    }

public Q_SLOTS:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
    {
        // Passes the inner QVariant on. apply still unwraps it in case it holds a further
        // QDBusVariant.
        m_preference->apply(group, key, value.variant());
    }

private:
    MotionPreference *const m_preference;
};

}  // namespace

MotionPreference::MotionPreference(QObject *parent, bool askDesktop) : QObject(parent)
{
    if (askDesktop)
        askPortal();
}

bool MotionPreference::reduced() const
{
    // An absent flag counts as false, so with no answer from any desktop, motion is not reduced.
    return m_appearance.value_or(false) || m_gnome.value_or(false) || m_kde.value_or(false);
}

void MotionPreference::apply(const QString &group, const QString &key, const QVariant &given)
{
    const QVariant value = unwrapped(given);
    // Read before the update so that reducedChanged is sent only when the combined result flips.
    // For example, if the appearance group already says reduce and GNOME then says the same,
    // reduced() stays true and nothing is emitted.
    const bool wasReduced = reduced();
    bool ok = false;
    if (group == appearanceGroup && key == u"reduced-motion") {
        // 1 asks for reduced motion; 0 and unknown values are no preference.
        m_appearance = value.toUInt(&ok) == 1 && ok;
    } else if (group == gnomeGroup && key == u"enable-animations") {
        // Only a real boolean false counts. A string, a number or true stores false, so the GNOME
        // answer becomes present but not reduced.
        m_gnome = value.metaType() == QMetaType::fromType<bool>() && !value.toBool();
    } else if (group == kdeGroup && key == u"AnimationDurationFactor") {
        const double factor = value.toDouble(&ok);
        // A factor of zero or below means animations are off. A value that does not parse as a
        // number stores false rather than leaving the flag absent.
        m_kde = ok && factor <= 0;
    } else {
        // Settings of other groups or keys change nothing and emit nothing.
        return;
    }
    if (reduced() != wasReduced)
        Q_EMIT reducedChanged();
}

void MotionPreference::askPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus no listener is made and all three flags stay absent, so reduced()
    // stays false.
    if (!bus.isConnected())
        return;
    // Subscribing before ReadAll is sent means a change published while the call is in flight
    // still reaches apply. The listener is owned by this.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
                new SettingListener(this), SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("ReadAll"));
    // Asks only for the three groups that apply recognises.
    call << QStringList{appearanceGroup, gnomeGroup, kdeGroup};
    // Never waited for: the first window does not hang on a portal that is slow to start.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    // Using this as the context means the lambda runs only while the preference exists. The
    // watcher is parented to it too.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *finished) {
                // deleteLater rather than delete, because the watcher is still in the middle of
                // emitting finished.
                finished->deleteLater();
                const QDBusMessage reply = finished->reply();
                // An error reply or one without arguments ends here with every flag unchanged.
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                    return;
                // a{sa{sv}}: each group with its settings.
                const auto all = reply.arguments().constFirst().value<QDBusArgument>();
                all.beginMap();
                while (!all.atEnd()) {
                    QString group;
                    QVariantMap settings;
                    all.beginMapEntry();
                    // Each group's settings map is applied key by key, the same path a later
                    // SettingChanged signal takes.
                    all >> group >> settings;
                    all.endMapEntry();
                    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
                        apply(group, it.key(), it.value());
                }
                all.endMap();
            });
}

#include "motionpreference.moc"
