import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zemvista.Theme

// The app bar's switch to the other mode: an icon with its label where the bar has room
// (`showLabel`), the icon alone where it has not; the tooltip and the accessible name say
// the whole action.
AbstractButton {
    id: button

    property string iconName
    property string label
    // The whole action, for the tooltip and screen readers ("Tarayıcı moduna geç").
    property string toolTipText: label
    property bool showLabel: true

    implicitHeight: 44
    implicitWidth: showLabel ? implicitContentWidth + 32 : 44
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    text: label

    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        RowLayout {
            anchors.centerIn: parent
            spacing: 8
            Icon {
                name: button.iconName
                size: 22
                color: Theme.primary
            }
            Label {
                visible: button.showLabel
                text: button.label
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodyMediumSize
                font.weight: Font.DemiBold
                color: Theme.primary
                Accessible.ignored: true
            }
        }
    }
    background: Item {
        implicitHeight: 44
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: "transparent"
            border.width: button.showLabel ? 1 : 0
            border.color: Theme.outlineVariant
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Theme.primary
            opacity: button.down ? 0.12 : button.hovered ? 0.08 : 0
        }
        FocusRing {
            control: button
            shapeRadius: parent.height / 2
        }
    }

    PlainToolTip {
        visible: button.hovered || button.visualFocus
        text: button.toolTipText
    }

    Accessible.role: Accessible.Button
    Accessible.name: toolTipText
    Accessible.onPressAction: if (button.enabled && button.visible) button.clicked()
}
