import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Zemvista.Theme

// A filled single-line field with a floating label, asking for a numeric keyboard. What is
// typed is not filtered.
TextField {
    id: field

    property string label
    property string hint
    readonly property bool floating: activeFocus || text.length > 0

    placeholderText: activeFocus ? hint : ""
    placeholderTextColor: Theme.onSurfaceVariant
    color: Theme.onSurface
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodyLargeSize
    inputMethodHints: Qt.ImhDigitsOnly
    selectByMouse: true
    leftPadding: 16
    rightPadding: 16
    topPadding: 26
    bottomPadding: 8
    Accessible.name: label
    Accessible.description: hint

    background: Item {
        implicitWidth: 120
        implicitHeight: 58
        Rectangle {
            anchors.fill: parent
            radius: Theme.radiusSmall
            color: field.hovered ? Theme.surfaceContainerHigh : Theme.surfaceContainerHighest
        }
        // The indicator line under the field, thicker while it has the focus.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: Theme.radiusSmall / 2
            anchors.rightMargin: Theme.radiusSmall / 2
            height: field.activeFocus ? 2 : 1
            color: field.activeFocus ? Theme.primary : Theme.onSurfaceVariant
        }
        Label {
            x: field.leftPadding
            y: field.floating ? 8 : (parent.height - height) / 2
            text: field.label
            font.family: Theme.fontFamily
            font.pixelSize: field.floating ? Theme.labelSmallSize + 1 : Theme.bodyLargeSize
            font.weight: field.floating ? Font.DemiBold : Font.Normal
            color: field.activeFocus ? Theme.primary : Theme.onSurfaceVariant
            Behavior on y { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
        }
    }
}
