import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Zemvista.Theme

// A wide pill-shaped button on a primary-to-secondary gradient. While `busy` a small progress
// indicator takes the label's place and the button does not react.
AbstractButton {
    id: button

    property bool busy: false
    // The label's colour, which the theme's gradient stops keep at 4.5 : 1 or more.
    readonly property color ink: Theme.onGradient

    implicitHeight: 50
    implicitWidth: 200
    enabled: !busy
    focusPolicy: Qt.StrongFocus
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodyLargeSize
    font.weight: Font.DemiBold
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (button.enabled) button.clicked()
    // Enter on the focused button does what Space does, as on a desktop's default button.
    Keys.onReturnPressed: if (button.enabled) button.clicked()
    Keys.onEnterPressed: if (button.enabled) button.clicked()

    background: Rectangle {
        radius: height / 2
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.gradientStart }
            GradientStop { position: 1; color: Theme.gradientEnd }
        }

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.filledStateLayer
            opacity: !button.enabled ? 0 : button.down ? 0.18 : button.visualFocus ? 0.14
                     : button.hovered ? 0.10 : 0
        }
        FocusRing {
            control: button
            shapeRadius: parent.height / 2
        }
    }

    contentItem: Item {
        implicitHeight: children[0].implicitHeight
        implicitWidth: children[0].implicitWidth
        Label {
            anchors.centerIn: parent
            visible: !button.busy
            text: button.text
            font: button.font
            color: button.ink
        }
        BusyIndicator {
            objectName: "signInBusyIndicator"
            anchors.centerIn: parent
            width: 26
            height: 26
            padding: 0
            running: button.busy
            visible: button.busy
            Material.accent: button.ink
        }
    }
}
