import QtQuick
import Zemvista.Theme
import QtQuick.Controls

// A floating snack bar on the inverse surface; each message stays 4 seconds.
Popup {
    id: snackBar

    property string text
    readonly property int duration: 4000
    // How far it reaches up from the bottom of the window while shown, for pages that keep
    // their controls clear of it.
    readonly property real clearance: visible ? height + gap : 0
    readonly property int gap: 24

    function show(message) {
        text = message;
        open();
        timer.restart();
    }

    parent: Overlay.overlay
    x: Math.round((parent ? parent.width - width : 0) / 2)
    y: parent ? parent.height - height - gap : 0
    width: Math.min(560, (parent ? parent.width : 600) - 32)
    padding: 0
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose

    background: Rectangle {
        radius: 8
        color: Theme.inverseSurface
    }
    // A notification: screen readers read it out when it appears.
    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight
        Accessible.role: Accessible.Notification
        Accessible.name: snackBar.text

        Label {
            anchors.fill: parent
            text: snackBar.text
            color: Theme.inverseOnSurface
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodyMediumSize
            wrapMode: Text.Wrap
            padding: 16
            topPadding: 14
            bottomPadding: 14
            Accessible.ignored: true
        }
    }
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 } }

    Timer {
        id: timer
        interval: snackBar.duration
        onTriggered: snackBar.close()
    }
}
