pragma Singleton
import QtQuick
import "Palette.js" as Palette

// The program's colour roles, type and shape, in light and dark. Follows the
// system's light/dark setting unless `mode` is set to "light" or "dark".
QtObject {
    id: theme

    property string mode: "system"
    readonly property bool dark: mode === "dark" || (mode === "system" && systemIsDark)
    readonly property bool systemIsDark: systemPalette.window.hslLightness < 0.5

    readonly property var colours: dark ? Palette.dark : Palette.light

    readonly property color primary: colours.primary
    readonly property color onPrimary: colours.onPrimary
    readonly property color primaryContainer: colours.primaryContainer
    readonly property color onPrimaryContainer: colours.onPrimaryContainer
    readonly property color inversePrimary: colours.inversePrimary
    readonly property color secondary: colours.secondary
    readonly property color onSecondary: colours.onSecondary
    readonly property color secondaryContainer: colours.secondaryContainer
    readonly property color onSecondaryContainer: colours.onSecondaryContainer
    readonly property color tertiary: colours.tertiary
    readonly property color onTertiary: colours.onTertiary
    readonly property color tertiaryContainer: colours.tertiaryContainer
    readonly property color onTertiaryContainer: colours.onTertiaryContainer
    readonly property color error: colours.error
    readonly property color onError: colours.onError
    readonly property color errorContainer: colours.errorContainer
    readonly property color onErrorContainer: colours.onErrorContainer
    readonly property color surface: colours.surface
    readonly property color onSurface: colours.onSurface
    readonly property color surfaceVariant: colours.surfaceVariant
    readonly property color onSurfaceVariant: colours.onSurfaceVariant
    readonly property color surfaceContainerLowest: colours.surfaceContainerLowest
    readonly property color surfaceContainerLow: colours.surfaceContainerLow
    readonly property color surfaceContainer: colours.surfaceContainer
    readonly property color surfaceContainerHigh: colours.surfaceContainerHigh
    readonly property color surfaceContainerHighest: colours.surfaceContainerHighest
    readonly property color outline: colours.outline
    readonly property color outlineVariant: colours.outlineVariant
    readonly property color inverseSurface: colours.inverseSurface
    readonly property color inverseOnSurface: colours.inverseOnSurface
    readonly property color scrim: colours.scrim

    readonly property string fontFamily: "Inter"
    readonly property string iconFontFamily: "Material Icons"
    readonly property string monoFontFamily: Qt.platform.os === "windows" ? "Consolas" : "monospace"

    // Type scale (compact desktop density).
    readonly property int titleLargeSize: 20
    readonly property int titleMediumSize: 16
    readonly property int bodyLargeSize: 15
    readonly property int bodyMediumSize: 14
    readonly property int bodySmallSize: 12
    readonly property int labelSmallSize: 11

    // Shape and spacing.
    readonly property int radiusSmall: 8
    readonly property int radiusMedium: 12
    readonly property int radiusLarge: 16
    readonly property int radiusExtraLarge: 28
    readonly property int spacing: 8
    readonly property int pagePadding: 16
    readonly property int contentMaxWidth: 720

    // Standard ease, used by the tab switch.
    readonly property var standardEasing: [0.25, 0.1, 0.25, 1.0, 1.0, 1.0]

    readonly property SystemPalette systemPalette: SystemPalette { colorGroup: SystemPalette.Active }
}
