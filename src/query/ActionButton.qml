import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Zemvista.Theme

// A rounded button with an icon and a semi-bold label: filled (primary), outlined or text.
// While `busy` a small progress indicator takes the icon's place and the button keeps its
// active colours, though it takes no presses then.
Button {
    id: button

    property string iconName
    property bool busy: false
    property string variant: "filled"

    readonly property bool filled: variant === "filled"
    // Busy is a state of its own, not one of the disabled look.
    readonly property bool active: enabled || busy
    readonly property color foreground: !active ? Qt.alpha(Theme.onSurface, 0.38)
                                        : filled ? Theme.onPrimary : Theme.primary

    // A button that turns busy when pressed is disabled meanwhile. Qt gives the keyboard focus
    // back when it is enabled again, but as if it had not come from the keyboard: the focus
    // ring would stay hidden.
    property bool keyboardFocused: false
    onVisualFocusChanged: if (visualFocus) keyboardFocused = true
    onActiveFocusChanged: {
        if (!activeFocus) {
            // Kept while disabled, for the focus that comes back with the button.
            if (enabled)
                keyboardFocused = false;
        } else if (keyboardFocused && !visualFocus) {
            focusReason = Qt.TabFocusReason;
        }
    }

    implicitHeight: 44
    leftPadding: iconName.length > 0 || busy ? 16 : 24
    rightPadding: 24
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodyMediumSize
    font.weight: Font.DemiBold
    focusPolicy: Qt.StrongFocus
    Material.elevation: 0

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 44
        radius: height / 2
        color: !button.filled ? "transparent"
               : button.active ? Theme.primary : Qt.alpha(Theme.onSurface, 0.12)
        border.width: button.variant === "outlined" ? 1 : 0
        border.color: button.active ? Theme.outline : Qt.alpha(Theme.onSurface, 0.12)

        // Hover, press and keyboard focus as a tint of the label's colour (on a filled button,
        // one that keeps the label's contrast).
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.filled ? Theme.filledStateLayer : button.foreground
            opacity: !button.enabled ? 0 : button.down ? 0.12 : button.visualFocus ? 0.12
                     : button.hovered ? 0.08 : 0
        }
        FocusRing {
            control: button
            shapeRadius: parent.radius
        }
    }

    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight
        Row {
            anchors.centerIn: parent
            spacing: 8
            Item {
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                visible: button.iconName.length > 0 || button.busy
                Icon {
                    anchors.centerIn: parent
                    name: button.iconName
                    size: 18
                    color: button.foreground
                    visible: !button.busy
                }
                BusyIndicator {
                    objectName: "busyIndicator"
                    anchors.fill: parent
                    padding: 0
                    running: button.busy
                    visible: button.busy
                    Material.accent: button.foreground
                }
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font: button.font
                color: button.foreground
                elide: Text.ElideRight
            }
        }
    }

    AccessibleState.busy: busy
    // Assistive technology can press what is disabled or hidden; a click could not.
    Accessible.onPressAction: if (button.enabled && button.visible) button.clicked()
}
