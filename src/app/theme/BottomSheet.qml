import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zemvista.Theme

// A modal bottom sheet: rounded top corners and a drag handle, opening at 70 % of the
// window's height; the user drags it between 40 % and 90 %, and dragging it further down
// or pressing outside closes it. Children fill the area under the handle. A list inside it
// handed over as `scrollTarget` scrolls together with the sheet: a drag first grows the
// sheet to its full height and then scrolls the list, and a drag down first brings the
// list back to its start and then lowers the sheet.
Popup {
    id: sheet

    default property alias content: body.data
    property Flickable scrollTarget: null
    // What assistive technology calls the sheet (a dialog).
    property string accessibleName

    property real openFraction: 0.7
    property real minFraction: 0.4
    property real maxFraction: 0.9
    // The sheet's height as a fraction of the window's height.
    property real fraction: openFraction
    readonly property real windowHeight: parent ? parent.height : 0
    readonly property int maxSheetWidth: 640
    readonly property int sideMargin: 12

    // How far the sheet sits below its resting place while it slides in or out.
    property real slideOffset: 0
    // Dragged below the lower bound by more than this share of the window, a sheet closes.
    readonly property real closeSlack: 0.08

    function dragBy(dy) {
        let rest = dy;
        const list = sheet.scrollTarget;
        if (rest < 0) {
            const grow = Math.min(-rest, (sheet.maxFraction - sheet.fraction) * sheet.windowHeight);
            if (grow > 0)
                sheet.fraction += grow / sheet.windowHeight;
            rest += Math.max(grow, 0);
            if (list && rest < 0) {
                const end = list.originY + Math.max(0, list.contentHeight - list.height);
                list.contentY = Math.min(end, list.contentY - rest);
            }
        } else if (rest > 0) {
            if (list && list.contentY > list.originY) {
                const back = Math.min(rest, list.contentY - list.originY);
                list.contentY -= back;
                rest -= back;
            }
            if (rest > 0)
                sheet.fraction = Math.max(0, sheet.fraction - rest / sheet.windowHeight);
        }
    }

    function settle(velocityY) {
        const flungDown = velocityY > 1500 && !(sheet.scrollTarget && sheet.scrollTarget.contentY > sheet.scrollTarget.originY);
        if (sheet.fraction < sheet.minFraction - sheet.closeSlack || (flungDown && sheet.fraction <= sheet.openFraction)) {
            sheet.close();
            return;
        }
        settleAnimation.to = Math.max(sheet.minFraction, Math.min(sheet.maxFraction, sheet.fraction));
        settleAnimation.restart();
    }

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    topPadding: 0

    width: parent ? Math.min(sheet.maxSheetWidth, parent.width - 2 * sheet.sideMargin) : 0
    height: Math.max(0, Math.round(sheet.fraction * sheet.windowHeight))
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: sheet.windowHeight - height + sheet.slideOffset

    onAboutToShow: {
        settleAnimation.stop();
        sheet.fraction = sheet.openFraction;
        if (sheet.scrollTarget)
            sheet.scrollTarget.contentY = sheet.scrollTarget.originY;
    }

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, Theme.dark ? 0.5 : 0.32)
    }

    enter: Transition {
        NumberAnimation {
            property: "slideOffset"
            from: sheet.height
            to: 0
            duration: 250
            easing.type: Easing.OutCubic
        }
    }
    exit: Transition {
        NumberAnimation {
            property: "slideOffset"
            to: sheet.height
            duration: 200
            easing.type: Easing.InCubic
        }
    }

    background: Item {
        // The bottom corners are squared off by a second rectangle, so only the top ones round.
        Rectangle {
            anchors.fill: parent
            radius: Theme.radiusExtraLarge
            color: Theme.surfaceContainerLow
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Math.min(parent.height, Theme.radiusExtraLarge)
            color: Theme.surfaceContainerLow
        }
    }

    // Explicitly the popup's content: the sheet's own default property is its body's.
    contentData: ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            objectName: "sheetDragHandle"
            Layout.fillWidth: true
            Layout.preferredHeight: 28
            Rectangle {
                anchors.centerIn: parent
                width: 32
                height: 4
                radius: 2
                color: Theme.onSurfaceVariant
                opacity: 0.4
            }
        }
        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        // One handler over the whole sheet: rows and buttons still take taps, and a drag
        // that passes the threshold moves the sheet (and its list).
        DragHandler {
            id: drag
            target: null
            xAxis.enabled: false
            property real lastY: 0
            onActiveChanged: {
                if (active) {
                    settleAnimation.stop();
                    // From the press, so the sheet stays under the finger past the threshold.
                    lastY = centroid.scenePressPosition.y;
                    sheet.dragBy(centroid.scenePosition.y - lastY);
                    lastY = centroid.scenePosition.y;
                } else {
                    sheet.settle(centroid.velocity.y);
                }
            }
            onCentroidChanged: {
                if (!active)
                    return;
                const y = centroid.scenePosition.y;
                sheet.dragBy(y - lastY);
                lastY = y;
            }
        }
        WheelHandler {
            target: null
            enabled: sheet.scrollTarget !== null
            onWheel: (event) => {
                const list = sheet.scrollTarget;
                const step = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * 72;
                const end = list.originY + Math.max(0, list.contentHeight - list.height);
                list.contentY = Math.max(list.originY, Math.min(end, list.contentY - step));
            }
        }
    }

    // A popup is no item: its name goes on the item that stands for it.
    Binding {
        target: sheet.contentItem ? sheet.contentItem.parent : null
        property: "Accessible.name"
        value: sheet.accessibleName
    }

    // The list is driven by the sheet's gestures, never by its own.
    Binding {
        target: sheet.scrollTarget
        property: "interactive"
        value: false
        when: sheet.scrollTarget !== null
    }

    NumberAnimation {
        id: settleAnimation
        target: sheet
        property: "fraction"
        duration: 200
        easing.type: Easing.OutCubic
    }
}
