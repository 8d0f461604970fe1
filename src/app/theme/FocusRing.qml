import QtQuick
import QtQuick.Templates as T
import Zemvista.Theme

// The one keyboard-focus indicator of the program: a 2-pixel primary outline around a
// control's shape while the focus came from the keyboard. Placed in the control's background,
// filling it; `inset` draws it inside the shape where the outside would be cut off (tabs).
Rectangle {
    required property T.Control control
    property real shapeRadius: 0
    property bool inset: false

    anchors.fill: parent
    anchors.margins: inset ? 3 : -3
    radius: inset ? Math.max(0, shapeRadius - 3) : shapeRadius + 3
    color: "transparent"
    border.width: 2
    border.color: Theme.primary
    visible: control.visualFocus
}
