import QtQuick
import Zemvista.Theme
import QtQuick.Controls
import QtQuick.Controls.Material

// A round icon-only button with a tooltip.
ToolButton {
    id: button
    property string iconName
    property string toolTipText

    implicitWidth: 44
    implicitHeight: 44
    contentItem: Icon {
        name: button.iconName
        size: 24
        color: button.enabled ? Theme.onSurfaceVariant : Theme.outline
    }
    ToolTip.visible: hovered && toolTipText.length > 0
    ToolTip.delay: 500
    ToolTip.text: toolTipText
    Accessible.name: toolTipText
}
