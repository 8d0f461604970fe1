import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Zemvista.Theme

// A filled single-line field with a leading icon and a floating label; a validation
// message, when there is one, shows under it in the error colour. Children are placed at
// its right end (the password's visibility button).
TextField {
    id: field

    property string label
    property string iconName
    property string errorText
    default property alias trailing: trailingSlot.data

    readonly property bool floating: activeFocus || text.length > 0
    readonly property bool failed: errorText.length > 0
    readonly property int boxHeight: 58
    readonly property int messageHeight: failed ? message.implicitHeight + 6 : 0

    color: Theme.onSurface
    selectedTextColor: Theme.onPrimary
    selectionColor: Theme.primary
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodyLargeSize
    selectByMouse: true
    leftPadding: 52
    rightPadding: 16 + trailingSlot.childrenRect.width
    topPadding: 26
    bottomPadding: 8 + messageHeight
    bottomInset: messageHeight
    Accessible.name: label
    Accessible.description: errorText

    background: Item {
        implicitWidth: 200
        implicitHeight: field.boxHeight
        Rectangle {
            anchors.fill: parent
            radius: Theme.radiusSmall
            color: field.hovered ? Theme.surfaceContainerHigh : Theme.surfaceContainerHighest
        }
        // The indicator line, thicker while the field has the focus.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: Theme.radiusSmall / 2
            anchors.rightMargin: Theme.radiusSmall / 2
            height: field.activeFocus ? 2 : 1
            color: field.failed ? Theme.error
                   : field.activeFocus ? Theme.primary : Theme.onSurfaceVariant
        }
        Icon {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            name: field.iconName
            size: 22
            color: field.failed ? Theme.error : field.activeFocus ? Theme.primary : Theme.onSurfaceVariant
        }
        Label {
            x: field.leftPadding
            y: field.floating ? 8 : (parent.height - height) / 2
            text: field.label
            font.family: Theme.fontFamily
            font.pixelSize: field.floating ? Theme.labelSmallSize + 1 : Theme.bodyLargeSize
            font.weight: field.floating ? Font.DemiBold : Font.Normal
            color: field.failed ? Theme.error : field.activeFocus ? Theme.primary : Theme.onSurfaceVariant
            Behavior on y { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
        }
    }

    Row {
        id: trailingSlot
        anchors.right: parent.right
        anchors.rightMargin: 6
        y: (field.boxHeight - height) / 2
    }

    Label {
        id: message
        objectName: field.objectName + "Message"
        y: field.boxHeight + 4
        x: 16
        width: field.width - 32
        visible: field.failed
        text: field.errorText
        font.family: Theme.fontFamily
        font.pixelSize: Theme.bodySmallSize
        color: Theme.error
        wrapMode: Text.Wrap
    }
}
