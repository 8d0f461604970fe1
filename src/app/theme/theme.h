// The program's colour roles, type and shape, in light and dark. The colours are
// Material's tonal-spot scheme for the seed colour with four roles fixed (palette.h,
// generated). Follows the system's light/dark setting unless `mode` says otherwise.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QVariantList>

// A QML singleton whose colour properties all come from the generated palette for the current
// look. They share one coloursChanged signal, so QML rebinds every colour together when dark()
// flips. Fonts, sizes, radii and easing are constant properties, read once.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // "system" (the default), "light" or "dark"; anything else is ignored.
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY coloursChanged)

    Q_PROPERTY(QColor primary READ primary NOTIFY coloursChanged)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY coloursChanged)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY coloursChanged)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY coloursChanged)
    Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY coloursChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY coloursChanged)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY coloursChanged)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY coloursChanged)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY coloursChanged)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY coloursChanged)
    Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY coloursChanged)
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY coloursChanged)
    Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY coloursChanged)
    Q_PROPERTY(QColor error READ error NOTIFY coloursChanged)
    Q_PROPERTY(QColor onError READ onError NOTIFY coloursChanged)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY coloursChanged)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY coloursChanged)
    Q_PROPERTY(QColor background READ background NOTIFY coloursChanged)
    Q_PROPERTY(QColor onBackground READ onBackground NOTIFY coloursChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY coloursChanged)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY coloursChanged)
    Q_PROPERTY(QColor surfaceVariant READ surfaceVariant NOTIFY coloursChanged)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY coloursChanged)
    Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest NOTIFY coloursChanged)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY coloursChanged)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY coloursChanged)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY coloursChanged)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY coloursChanged)
    Q_PROPERTY(QColor surfaceTint READ surfaceTint NOTIFY coloursChanged)
    Q_PROPERTY(QColor outline READ outline NOTIFY coloursChanged)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY coloursChanged)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY coloursChanged)
    Q_PROPERTY(QColor inverseOnSurface READ inverseOnSurface NOTIFY coloursChanged)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY coloursChanged)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY coloursChanged)
    // The primary-to-secondary gradient of filled controls with text (the sign-in button, the
    // account tile) and the colour of that text, at least 4.5 : 1 against every stop.
    Q_PROPERTY(QColor gradientStart READ gradientStart NOTIFY coloursChanged)
    Q_PROPERTY(QColor gradientEnd READ gradientEnd NOTIFY coloursChanged)
    Q_PROPERTY(QColor onGradient READ onGradient NOTIFY coloursChanged)
    // The hover, press and focus veil of a filled control: black in the light theme, white in
    // the dark one, so that the state deepens the contrast of the label rather than thins it.
    Q_PROPERTY(QColor filledStateLayer READ filledStateLayer NOTIFY coloursChanged)

    Q_PROPERTY(QString fontFamily MEMBER m_fontFamily CONSTANT)
    Q_PROPERTY(QString iconFontFamily MEMBER m_iconFontFamily CONSTANT)
    Q_PROPERTY(QString monoFontFamily READ monoFontFamily CONSTANT)

    // Type scale for a compact desktop density, in pixels.
    Q_PROPERTY(int titleLargeSize MEMBER m_titleLargeSize CONSTANT)
    Q_PROPERTY(int titleMediumSize MEMBER m_titleMediumSize CONSTANT)
    Q_PROPERTY(int bodyLargeSize MEMBER m_bodyLargeSize CONSTANT)
    Q_PROPERTY(int bodyMediumSize MEMBER m_bodyMediumSize CONSTANT)
    Q_PROPERTY(int bodySmallSize MEMBER m_bodySmallSize CONSTANT)
    Q_PROPERTY(int labelSmallSize MEMBER m_labelSmallSize CONSTANT)

    Q_PROPERTY(int radiusSmall MEMBER m_radiusSmall CONSTANT)
    Q_PROPERTY(int radiusMedium MEMBER m_radiusMedium CONSTANT)
    Q_PROPERTY(int radiusLarge MEMBER m_radiusLarge CONSTANT)
    Q_PROPERTY(int radiusExtraLarge MEMBER m_radiusExtraLarge CONSTANT)
    Q_PROPERTY(int spacing MEMBER m_spacing CONSTANT)
    Q_PROPERTY(int pagePadding MEMBER m_pagePadding CONSTANT)
    Q_PROPERTY(int contentMaxWidth MEMBER m_contentMaxWidth CONSTANT)

    // The standard ease, cubic (0.25, 0.1, 0.25, 1.0), as an Easing.Bezier curve.
    Q_PROPERTY(QVariantList standardEasing READ standardEasing CONSTANT)

public:
    // Installs its event filter on the application object if one already exists. Construct it
    // after the application, or system light/dark switches go unseen.
    explicit Theme(QObject *parent = nullptr);

    // The raw chosen mode, not the resolved look. Under "system" it stays "system" whatever the
    // system shows.
    [[nodiscard]] QString mode() const { return m_mode; }
    // Sends modeChanged on every accepted change. It sends coloursChanged as well only when the
    // resolved look changes with it.
    void setMode(const QString &mode);
    // An explicit "light" or "dark" wins. Under "system" this returns the cached flag that the
    // event filter keeps current.
    [[nodiscard]] bool dark() const;

    // Each getter names a role that must exist in both the light and dark palettes, because
    // colour() has no fallback for a name it does not find.
    [[nodiscard]] QColor primary() const { return colour("primary"); }
    [[nodiscard]] QColor onPrimary() const { return colour("onPrimary"); }
    [[nodiscard]] QColor primaryContainer() const { return colour("primaryContainer"); }
    [[nodiscard]] QColor onPrimaryContainer() const { return colour("onPrimaryContainer"); }
    [[nodiscard]] QColor inversePrimary() const { return colour("inversePrimary"); }
    [[nodiscard]] QColor secondary() const { return colour("secondary"); }
    [[nodiscard]] QColor onSecondary() const { return colour("onSecondary"); }
    [[nodiscard]] QColor secondaryContainer() const { return colour("secondaryContainer"); }
    [[nodiscard]] QColor onSecondaryContainer() const { return colour("onSecondaryContainer"); }
    [[nodiscard]] QColor tertiary() const { return colour("tertiary"); }
    [[nodiscard]] QColor onTertiary() const { return colour("onTertiary"); }
    [[nodiscard]] QColor tertiaryContainer() const { return colour("tertiaryContainer"); }
    [[nodiscard]] QColor onTertiaryContainer() const { return colour("onTertiaryContainer"); }
    [[nodiscard]] QColor error() const { return colour("error"); }
    [[nodiscard]] QColor onError() const { return colour("onError"); }
    [[nodiscard]] QColor errorContainer() const { return colour("errorContainer"); }
    [[nodiscard]] QColor onErrorContainer() const { return colour("onErrorContainer"); }
    [[nodiscard]] QColor background() const { return colour("background"); }
    [[nodiscard]] QColor onBackground() const { return colour("onBackground"); }
    [[nodiscard]] QColor surface() const { return colour("surface"); }
    [[nodiscard]] QColor onSurface() const { return colour("onSurface"); }
    [[nodiscard]] QColor surfaceVariant() const { return colour("surfaceVariant"); }
    [[nodiscard]] QColor onSurfaceVariant() const { return colour("onSurfaceVariant"); }
    [[nodiscard]] QColor surfaceContainerLowest() const { return colour("surfaceContainerLowest"); }
    [[nodiscard]] QColor surfaceContainerLow() const { return colour("surfaceContainerLow"); }
    [[nodiscard]] QColor surfaceContainer() const { return colour("surfaceContainer"); }
    [[nodiscard]] QColor surfaceContainerHigh() const { return colour("surfaceContainerHigh"); }
    // Split over lines only for length. It works like every other colour getter.
    [[nodiscard]] QColor surfaceContainerHighest() const
    {
        return colour("surfaceContainerHighest");
    }
    [[nodiscard]] QColor surfaceTint() const { return colour("surfaceTint"); }
    [[nodiscard]] QColor outline() const { return colour("outline"); }
    [[nodiscard]] QColor outlineVariant() const { return colour("outlineVariant"); }
    [[nodiscard]] QColor inverseSurface() const { return colour("inverseSurface"); }
    [[nodiscard]] QColor inverseOnSurface() const { return colour("inverseOnSurface"); }
    [[nodiscard]] QColor shadow() const { return colour("shadow"); }
    [[nodiscard]] QColor scrim() const { return colour("scrim"); }
    // The three gradient getters each compute the full brand gradient for the current look. Start
    // and end are primary and secondary, moved toward black or white just far enough to reach 4.7
    // : 1 (4.5 plus 0.2) against onPrimary. onGradient is onPrimary unchanged.
    [[nodiscard]] QColor gradientStart() const;
    [[nodiscard]] QColor gradientEnd() const;
    [[nodiscard]] QColor onGradient() const;
    // Picked by the look rather than from the palette, so it needs no role entry. Because it reads
    // dark(), it changes with coloursChanged.
    [[nodiscard]] QColor filledStateLayer() const { return dark() ? Qt::white : Qt::black; }

    // Static and constant: Consolas on Windows, and the generic monospace family name elsewhere.
    [[nodiscard]] static QString monoFontFamily();
    // Six numbers: the two control points and the end point of the cubic, in the order
    // Easing.Bezier reads them.
    [[nodiscard]] static QVariantList standardEasing();

Q_SIGNALS:
    // rememberThemeChoice connects to this to store the mode, so every accepted change is saved,
    // even one that leaves the colours as they were.
    void modeChanged();
    // The one notify signal for dark and every colour property. It is sent when the resolved look
    // flips, either through setMode or, under "system", through a palette change.
    void coloursChanged();

protected:
    // Reacts only to ApplicationPaletteChange on the application object itself. Everything else
    // passes straight through.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Looks a role up by name in the palette of the current look and returns it with its alpha
    // kept.
    [[nodiscard]] QColor colour(const char *role) const;
    // Reads the application palette. It seeds m_systemDark at construction and refreshes it on
    // palette changes.
    [[nodiscard]] static bool systemIsDark();

    // Starts out following the system. A stored choice, if any, is applied later through setMode.
    QString m_mode = QStringLiteral("system");
    // Set by reading the palette as the object is built, so the first dark() is right before any
    // palette change arrives.
    bool m_systemDark = systemIsDark();

    // MEMBER CONSTANT properties: QML reads these directly and they never change at run time.
    QString m_fontFamily = QStringLiteral("Inter");
    QString m_iconFontFamily = QStringLiteral("Material Icons");
    // The type scale in pixels, from 20 for large titles down to 11 for small labels.
    int m_titleLargeSize = 20;
    int m_titleMediumSize = 16;
    int m_bodyLargeSize = 15;
    int m_bodyMediumSize = 14;
    int m_bodySmallSize = 12;
    int m_labelSmallSize = 11;
    // Corner radii in pixels, rising 8, 12, 16 and 28 from small to extra large.
    int m_radiusSmall = 8;
    int m_radiusMedium = 12;
    int m_radiusLarge = 16;
    int m_radiusExtraLarge = 28;
    // The base spacing unit and the page padding, both in pixels.
    int m_spacing = 8;
    int m_pagePadding = 16;
    // The width limit for content, in pixels.
    int m_contentMaxWidth = 720;
};
