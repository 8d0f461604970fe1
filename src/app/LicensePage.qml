import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zemvista.App
import Zemvista.Theme

// The licences of the components that ship inside the program.
Popup {
    id: page
    objectName: "licensePage"

    parent: Overlay.overlay
    width: parent.width
    height: parent.height
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape

    background: Rectangle { color: Theme.surface }

    LicenseCatalogue { id: catalogue }

    contentItem: ColumnLayout {
        spacing: 0
        AppBar {
            Layout.fillWidth: true
            IconButton {
                iconName: "arrow_back"
                toolTipText: "Back"
                onClicked: page.close()
            }
            Label {
                Layout.fillWidth: true
                text: "Licenses"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.titleLargeSize
                font.weight: Font.DemiBold
                color: Theme.onSurface
            }
        }
        Label {
            Layout.leftMargin: 24
            Layout.bottomMargin: 8
            text: "Zemvista 1.0.0"
            font.family: Theme.fontFamily
            color: Theme.onSurfaceVariant
        }
        ListView {
            id: list
            objectName: "licenseList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: catalogue.entries
            ScrollBar.vertical: ScrollBar {}
            delegate: ItemDelegate {
                id: entry
                required property var modelData
                property bool expanded: false
                width: ListView.view.width
                leftPadding: 24
                rightPadding: 24
                onClicked: expanded = !expanded
                contentItem: ColumnLayout {
                    spacing: 4
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: entry.modelData.component
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodyLargeSize
                        font.weight: Font.DemiBold
                        color: Theme.onSurface
                    }
                    Label {
                        text: entry.modelData.license
                        font.family: Theme.fontFamily
                        color: Theme.onSurfaceVariant
                    }
                    Label {
                        Layout.fillWidth: true
                        visible: entry.expanded
                        text: entry.modelData.text
                        wrapMode: Text.Wrap
                        font.family: Theme.monoFontFamily
                        font.pixelSize: Theme.bodySmallSize
                        color: Theme.onSurface
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }
}
