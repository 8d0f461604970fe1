import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zemvista.Theme
import Zemvista.Browser

// The foot of the browser screen: what browser mode is doing, in the colour of its kind,
// and the land registry's host. Keeps its height whatever it shows.
Rectangle {
    id: strip
    objectName: "statusStrip"

    // An AppStatusKind and the message.
    property int kind: AppStatusKind.Idle
    property string message
    property string host

    readonly property bool busy: kind === AppStatusKind.Loading || kind === AppStatusKind.Downloading
    readonly property color kindColour: {
        switch (strip.kind) {
        case AppStatusKind.Error: return Theme.error;
        case AppStatusKind.Success:
        case AppStatusKind.Loading: return Theme.primary;
        case AppStatusKind.Downloading: return Theme.secondary;
        default: return Theme.onSurfaceVariant;
        }
    }
    readonly property string kindIcon: {
        switch (strip.kind) {
        case AppStatusKind.Error: return "error_outline";
        case AppStatusKind.Success: return "check_circle";
        case AppStatusKind.Loading: return "sync";
        case AppStatusKind.Downloading: return "file_download";
        default: return "radio_button_unchecked";
        }
    }

    implicitHeight: 3 + row.implicitHeight + 16
    color: Theme.surfaceContainerLow

    Accessible.role: Accessible.StatusBar
    Accessible.name: strip.message
    Accessible.description: host

    Rectangle {
        objectName: "statusHairline"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 1
        color: Theme.outlineVariant
    }

    // A blank of the same height stands in for the bar while nothing is under way.
    ProgressBar {
        id: busyBar
        objectName: "statusBusyBar"
        anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 1 }
        height: 3
        indeterminate: true
        visible: strip.busy
        Material.accent: strip.kindColour
        Accessible.ignored: true
    }

    RowLayout {
        id: row
        anchors { left: parent.left; right: parent.right; top: parent.top }
        anchors.topMargin: 4 + 8
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 10

        Item {
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
            Rectangle {
                id: glow
                anchors.centerIn: parent
                width: 14
                height: 14
                radius: 7
                color: strip.kindColour
                visible: strip.busy
                SequentialAnimation on opacity {
                    running: strip.busy
                    loops: Animation.Infinite
                    NumberAnimation { from: 0.15; to: 0.45; duration: 700; easing.type: Easing.InOutQuad }
                    NumberAnimation { from: 0.45; to: 0.15; duration: 700; easing.type: Easing.InOutQuad }
                }
            }
            Rectangle {
                objectName: "statusDot"
                anchors.centerIn: parent
                width: 8
                height: 8
                radius: 4
                color: strip.kindColour
            }
        }
        Icon {
            objectName: "statusIcon"
            name: strip.kindIcon
            size: 18
            color: strip.kindColour
        }
        Label {
            objectName: "statusMessage"
            Layout.fillWidth: true
            text: strip.message
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodyMediumSize
            color: strip.kind === AppStatusKind.Idle ? Theme.onSurfaceVariant : Theme.onSurface
        }
        Label {
            objectName: "statusHost"
            text: strip.host
            font.family: Theme.fontFamily
            font.pixelSize: Theme.labelSmallSize
            color: Theme.onSurfaceVariant
        }
    }
}
