import QtQuick
import Zemvista.Theme

// A Material icon drawn from the bundled icon font by its ligature name ("search", "map").
Text {
    property string name
    property int size: 24

    text: name
    font.family: Theme.iconFontFamily
    font.pixelSize: size
    color: Theme.onSurfaceVariant
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
    renderType: Text.QtRendering
    Accessible.ignored: true
}
