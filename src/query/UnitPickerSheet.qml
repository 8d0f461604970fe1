pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zemvista.Theme
import Zemvista.Query

// The searchable list of one level, in a bottom sheet. Closes with the tapped item in
// `chosenItem`, or with nothing when "Kapat" is pressed or the sheet is dismissed.
BottomSheet {
    id: sheet
    objectName: "unitPickerSheet"

    property string title
    property alias request: picker.request
    property alias selectedId: picker.selectedId
    property var chosenItem: undefined
    // The keyboard's current row is marked once the user types or moves with the arrows, so
    // that it does not look chosen before; arrow moves are also read out by screen readers.
    property bool rowMarked: false
    property bool arrowed: false

    signal retryRequested()

    function choose(row) {
        const item = picker.itemAt(row);
        if (item === undefined)
            return;
        sheet.chosenItem = item;
        sheet.close();
    }

    function moveCurrent(step) {
        if (list.count === 0)
            return;
        // The first arrow press shows where the keyboard stands before moving it.
        if (sheet.rowMarked && sheet.arrowed)
            list.currentIndex = Math.max(0, Math.min(list.count - 1, list.currentIndex + step));
        sheet.rowMarked = true;
        sheet.arrowed = true;
        list.positionViewAtIndex(list.currentIndex, ListView.Contain);
    }

    function retry() {
        sheet.retryRequested();
        search.forceActiveFocus();
    }

    scrollTarget: list
    accessibleName: title

    onOpened: search.forceActiveFocus()

    UnitPickerController {
        id: picker
        onListChanged: {
            list.currentIndex = picker.selectedRow >= 0 ? picker.selectedRow : 0;
            if (list.count > 0)
                list.positionViewAtIndex(list.currentIndex, ListView.Contain);
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 12
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 4
            spacing: 8
            Label {
                Layout.fillWidth: true
                text: sheet.title
                font.family: Theme.fontFamily
                font.pixelSize: Theme.titleLargeSize
                font.weight: Font.Bold
                color: Theme.onSurface
                elide: Text.ElideRight
            }
            ActionButton {
                objectName: "closeButton"
                variant: "text"
                iconName: "close"
                text: "Kapat"
                onClicked: sheet.close()
            }
        }

        CacheMark {
            objectName: "cacheMarkLine"
            Layout.fillWidth: true
            Layout.leftMargin: 4
            text: picker.cacheMark
        }

        TextField {
            id: search
            objectName: "searchField"
            Layout.fillWidth: true
            placeholderText: "Ara…"
            placeholderTextColor: Theme.onSurfaceVariant
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodyLargeSize
            leftPadding: 48
            rightPadding: 16
            topPadding: 14
            bottomPadding: 14
            selectByMouse: true
            Accessible.name: placeholderText
            Accessible.searchEdit: true
            onTextChanged: {
                picker.searchText = text;
                sheet.rowMarked = text.length > 0;
                sheet.arrowed = false;
            }
            Keys.onDownPressed: sheet.moveCurrent(1)
            Keys.onUpPressed: sheet.moveCurrent(-1)
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_PageDown || event.key === Qt.Key_PageUp) {
                    const rows = Math.max(1, Math.floor(list.height / 48));
                    sheet.moveCurrent(event.key === Qt.Key_PageDown ? rows : -rows);
                    event.accepted = true;
                }
            }
            Keys.onReturnPressed: if (picker.listState === UnitPickerController.Rows) sheet.choose(list.currentIndex)
            Keys.onEnterPressed: if (picker.listState === UnitPickerController.Rows) sheet.choose(list.currentIndex)
            background: Rectangle {
                implicitHeight: 48
                radius: Theme.radiusMedium
                color: Theme.surfaceContainerHighest
                border.width: search.activeFocus ? 2 : 0
                border.color: Theme.primary
                Icon {
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: 22
                    color: Theme.onSurfaceVariant
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            BusyIndicator {
                objectName: "listProgress"
                anchors.centerIn: parent
                running: visible
                visible: picker.listState === UnitPickerController.Loading
                Accessible.name: "Yükleniyor…"
                AccessibleState.busy: running
            }

            ListView {
                id: list
                objectName: "unitList"
                anchors.fill: parent
                visible: picker.listState === UnitPickerController.Rows
                model: picker.rows
                spacing: 4
                keyNavigationEnabled: false
                highlightFollowsCurrentItem: false
                boundsBehavior: Flickable.StopAtBounds
                Accessible.role: Accessible.List
                Accessible.name: sheet.title
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                delegate: ItemDelegate {
                    id: row
                    required property int index
                    required property string name
                    required property bool selected

                    objectName: "unitRow:" + name
                    width: ListView.view.width
                    height: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
                    leftPadding: 16
                    rightPadding: 12
                    focusPolicy: Qt.NoFocus
                    highlighted: ListView.isCurrentItem && sheet.rowMarked
                    onClicked: sheet.choose(index)
                    Accessible.role: Accessible.ListItem
                    Accessible.name: name
                    Accessible.selectable: true
                    Accessible.selected: selected
                    Accessible.onPressAction: sheet.choose(index)
                    AccessibleState.activeDescendant: ListView.isCurrentItem && sheet.arrowed

                    background: Rectangle {
                        radius: Theme.radiusMedium
                        color: row.selected ? Theme.primaryContainer
                               : row.down ? Theme.surfaceContainerHighest
                               : row.hovered ? Theme.surfaceContainerHigh
                               : "transparent"

                        // Where Enter goes: the focus ring, not a selection.
                        FocusRing {
                            control: row
                            shapeRadius: parent.radius
                            inset: true
                            visible: row.highlighted
                        }
                    }
                    contentItem: RowLayout {
                        spacing: 8
                        Label {
                            Layout.fillWidth: true
                            text: row.name
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodyLargeSize
                            font.weight: row.selected ? Font.DemiBold : Font.Normal
                            color: row.selected ? Theme.onPrimaryContainer : Theme.onSurface
                            wrapMode: Text.Wrap
                        }
                        Icon {
                            objectName: "selectedMark"
                            visible: row.selected
                            name: "check_circle"
                            size: 20
                            color: Theme.primary
                        }
                    }
                }
            }

            ListMessage {
                objectName: "failureView"
                visible: picker.listState === UnitPickerController.Failed
                iconName: "error_outline"
                iconColor: Theme.error
                title: "Liste yüklenemedi"
                detail: picker.errorText

                ActionButton {
                    objectName: "retryButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 8
                    variant: "outlined"
                    iconName: "refresh"
                    text: "Tekrar dene"
                    onClicked: sheet.retry()
                }
            }
            ListMessage {
                objectName: "noMatchView"
                visible: picker.listState === UnitPickerController.NoMatch
                iconName: "search_off"
                title: "Aramanıza uygun sonuç yok."
            }
            ListMessage {
                objectName: "emptyView"
                visible: picker.listState === UnitPickerController.Empty
                iconName: "inbox"
                title: "Bu seçim için kayıt bulunmuyor."
                detail: "TKGM'in MAKS adres veri kapsamı her il için aynı değildir; bu durumda \"Ada / Parsel\" sekmesinden sorgulamayı deneyin."
            }
        }
    }

    component ListMessage: ColumnLayout {
        property string iconName
        property color iconColor: Theme.onSurfaceVariant
        property string title
        property string detail

        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        spacing: 8
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: parent.iconName
            size: 40
            color: parent.iconColor
        }
        Label {
            Layout.fillWidth: true
            text: parent.title
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodyLargeSize
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }
        Label {
            Layout.fillWidth: true
            visible: text.length > 0
            text: parent.detail
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodyMediumSize
            color: Theme.onSurfaceVariant
        }
    }
}
