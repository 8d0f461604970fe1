pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zemvista.App
import Zemvista.Theme

// The licences of the components that ship inside the program: a list of them, and for each
// one its licence's full text. Back (the button or Escape) leaves a text for the list and the
// list for the about dialog.
Popup {
    id: page
    objectName: "licensePage"

    // The entry whose text is shown, or -1 while the list is.
    property int shownEntry: -1
    // The keyboard's row is marked once the keys are used in the list.
    property bool keysUsed: false
    readonly property var entry: shownEntry >= 0 ? catalogue.entries[shownEntry] : null

    function back() {
        if (page.shownEntry >= 0) {
            const left = page.shownEntry;
            page.shownEntry = -1;
            list.currentIndex = left;
            list.forceActiveFocus();
        } else {
            page.close();
        }
    }

    function showEntry(index) {
        page.shownEntry = index;
        licenseText.cursorPosition = 0;
        licenseText.forceActiveFocus();
    }

    parent: Overlay.overlay
    width: parent.width
    height: parent.height
    modal: true
    focus: true
    padding: 0
    // Escape is handled below, one level at a time.
    closePolicy: Popup.NoAutoClose
    onOpened: list.forceActiveFocus()
    onClosed: {
        page.shownEntry = -1;
        page.keysUsed = false;
    }

    background: Rectangle { color: Theme.surface }

    LicenseCatalogue { id: catalogue }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Keys.onEscapePressed: page.back()

        AppBar {
            Layout.fillWidth: true
            IconButton {
                objectName: "licenseBackButton"
                iconName: "arrow_back"
                toolTipText: "Geri"
                onClicked: page.back()
            }
            Label {
                objectName: "licensePageTitle"
                Layout.fillWidth: true
                text: page.entry ? page.entry.component : "Lisanslar"
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.titleLargeSize
                font.weight: Font.DemiBold
                color: Theme.onSurface
            }
        }
        Label {
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 8
            Layout.fillWidth: true
            text: page.entry ? page.entry.license : "Zemvista 1.0.0"
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            color: Theme.onSurfaceVariant
        }

        ListView {
            id: list
            objectName: "licenseList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: page.shownEntry < 0
            clip: true
            model: catalogue.entries
            keyNavigationEnabled: true
            activeFocusOnTab: true
            Accessible.name: "Lisanslar"
            ScrollBar.vertical: ScrollBar {}
            delegate: ItemDelegate {
                id: row
                required property var modelData
                required property int index
                objectName: "licenseEntry:" + index
                width: ListView.view.width
                leftPadding: 24
                rightPadding: 16
                focusPolicy: Qt.NoFocus
                highlighted: ListView.isCurrentItem && ListView.view.activeFocus && page.keysUsed
                onClicked: page.showEntry(index)
                Keys.onReturnPressed: page.showEntry(index)
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData.component
                Accessible.description: modelData.license
                Accessible.onPressAction: page.showEntry(index)

                background: Rectangle {
                    color: row.down ? Qt.alpha(Theme.onSurface, 0.12)
                           : row.hovered ? Qt.alpha(Theme.onSurface, 0.08) : "transparent"
                    FocusRing {
                        control: row
                        inset: true
                        shapeRadius: Theme.radiusSmall + 3
                        visible: row.highlighted
                    }
                }
                contentItem: RowLayout {
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: row.modelData.component
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodyLargeSize
                            font.weight: Font.DemiBold
                            color: Theme.onSurface
                        }
                        Label {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: row.modelData.license
                            font.family: Theme.fontFamily
                            color: Theme.onSurfaceVariant
                        }
                    }
                    Icon {
                        name: "chevron_right"
                        size: 24
                    }
                }
            }
            Keys.onPressed: (event) => {
                page.keysUsed = true;
                event.accepted = false;
            }
            Keys.onReturnPressed: page.showEntry(currentIndex)
            Keys.onEnterPressed: page.showEntry(currentIndex)
            Keys.onSpacePressed: page.showEntry(currentIndex)
        }

        ScrollView {
            objectName: "licenseTextView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: page.shownEntry >= 0
            contentWidth: availableWidth

            TextArea {
                id: licenseText
                objectName: "licenseText"
                text: page.entry ? page.entry.text : ""
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                leftPadding: 24
                rightPadding: 24
                topPadding: 8
                bottomPadding: 24
                font.family: Theme.monoFontFamily
                font.pixelSize: Theme.bodySmallSize
                color: Theme.onSurface
                background: null
                Accessible.name: page.entry ? page.entry.component : ""
            }
        }
    }

    // A popup is no item: its name goes on the item that stands for it.
    Binding {
        target: page.contentItem ? page.contentItem.parent : null
        property: "Accessible.name"
        value: page.entry ? page.entry.component : "Lisanslar"
    }
}
