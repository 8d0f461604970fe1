import QtQuick
import QtQuick.Controls
import Zemvista.Theme

// Material's plain tooltip: light text on the inverse surface, as readable as the snack bar.
ToolTip {
    id: tip

    delay: 500
    padding: 8
    leftPadding: 10
    rightPadding: 10
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySmallSize

    contentItem: Text {
        text: tip.text
        font: tip.font
        color: Theme.inverseOnSurface
        wrapMode: Text.Wrap
        // The control it explains already carries the same words as its name.
        Accessible.ignored: true
    }
    background: Rectangle {
        radius: 4
        color: Theme.inverseSurface
    }
}
