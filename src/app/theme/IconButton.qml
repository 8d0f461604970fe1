import QtQuick
import Zemvista.Theme
import QtQuick.Controls
import QtQuick.Controls.Material

// A round icon-only button; its tooltip is also its accessible name.
ToolButton {
    id: button
    property string iconName
    property string toolTipText
    // Off while what the button opened covers the place of the tooltip.
    property bool toolTipAllowed: true

    implicitWidth: 44
    implicitHeight: 44
    focusPolicy: Qt.StrongFocus
    contentItem: Icon {
        name: button.iconName
        size: 24
        color: button.enabled ? Theme.onSurfaceVariant : Theme.outline
    }
    background: Item {
        implicitWidth: 44
        implicitHeight: 44
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Theme.onSurfaceVariant
            opacity: !button.enabled ? 0 : button.down ? 0.12 : button.hovered ? 0.08 : 0
        }
        FocusRing {
            control: button
            shapeRadius: parent.width / 2
        }
    }

    PlainToolTip {
        visible: (button.hovered || button.visualFocus) && button.toolTipAllowed
                 && button.toolTipText.length > 0
        text: button.toolTipText
    }

    Accessible.name: toolTipText
    // Assistive technology can press what is disabled or hidden; a click could not.
    Accessible.onPressAction: if (button.enabled && button.visible) button.clicked()
}
