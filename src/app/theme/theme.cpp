/*
 * Implements Theme's colour lookup and its light or dark choice. dark() resolves the mode against
 * a cached system flag, which an event filter on the application refreshes when the palette
 * changes. Every colour getter and the gradient derive from dark(), so coloursChanged is sent only
 * when that result can have changed.
 */
#include "theme.h"

#include "contrast.h"
#include "palette.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include <cstring>

// Without an application object no filter is installed, and m_systemDark keeps the value read at
// construction.
Theme::Theme(QObject *parent) : QObject(parent)
{
    // The application object sees palette changes when the system switches light and dark.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

void Theme::setMode(const QString &mode)
{
    // Unknown strings and the current mode are dropped with no signal. This includes the empty
    // string an unset stored choice gives.
    if (mode == m_mode || (mode != u"system" && mode != u"light" && mode != u"dark"))
        return;
    const bool wasDark = dark();
    m_mode = mode;
    Q_EMIT modeChanged();
    // Switching between "system" and the mode that matches the system's look changes no colour, so
    // only modeChanged is sent then.
    if (dark() != wasDark)
        Q_EMIT coloursChanged();
}

bool Theme::dark() const
{
    if (m_mode == u"dark")
        return true;
    if (m_mode == u"light")
        return false;
    return m_systemDark;
}

QColor Theme::colour(const char *role) const
{
    const auto &roles = dark() ? Palette::dark : Palette::light;
    // A linear search by name over the generated palette, repeated on every getter read.
    for (const Palette::Role &entry : roles) {
        if (std::strcmp(entry.name, role) == 0)
            return QColor::fromRgba(entry.argb);
    }
    Q_UNREACHABLE();
    return {};
}

QColor Theme::gradientStart() const
{
    // Each of the three gradient getters recomputes the whole gradient, including the contrast
    // search for both stops.
    return QColor::fromRgb(Contrast::brandGradient(dark()).start);
}

QColor Theme::gradientEnd() const
{
    return QColor::fromRgb(Contrast::brandGradient(dark()).end);
}

QColor Theme::onGradient() const
{
    return QColor::fromRgb(Contrast::brandGradient(dark()).ink);
}

bool Theme::systemIsDark()
{
    // A window colour with lightness below 0.5 counts as a dark system.
    return QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

bool Theme::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange) {
        const bool systemDark = systemIsDark();
        if (systemDark != m_systemDark) {
            m_systemDark = systemDark;
            // Under an explicit light or dark mode, the new system value is stored for later but
            // no colour changes.
            if (m_mode == u"system")
                Q_EMIT coloursChanged();
        }
    }
    // The event is never consumed, so palette changes still reach the rest of the application.
    return QObject::eventFilter(watched, event);
}

QString Theme::monoFontFamily()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Consolas");
#else
    return QStringLiteral("monospace");
#endif
}

QVariantList Theme::standardEasing()
{
    // Easing.Bezier takes the control points, then the end point: (0.25, 0.1), (0.25, 1.0), ending
    // at (1, 1).
    return {0.25, 0.1, 0.25, 1.0, 1.0, 1.0};
}
