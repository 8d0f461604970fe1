pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zemvista.Theme

// A card of the detail view: an icon and a bold title over label/value rows, the labels in
// a fixed-width column and a thin divider between rows.
Rectangle {
    id: card

    property string title
    property string iconName
    // [{label, value}]
    property var rows: []
    property int labelWidth: 112

    implicitHeight: column.implicitHeight + 32
    radius: Theme.radiusLarge
    color: Theme.surfaceContainerLowest
    border.width: 1
    border.color: Theme.outlineVariant

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Icon {
                name: card.iconName
                size: 22
                color: Theme.primary
            }
            Label {
                Layout.fillWidth: true
                text: card.title
                font.family: Theme.fontFamily
                font.pixelSize: Theme.titleMediumSize
                font.weight: Font.Bold
                color: Theme.onSurface
                elide: Text.ElideRight
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Repeater {
                model: card.rows
                delegate: ColumnLayout {
                    id: row
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    spacing: 0
                    RowLayout {
                        objectName: "detailRow"
                        Layout.fillWidth: true
                        Layout.topMargin: 10
                        Layout.bottomMargin: 10
                        spacing: 12
                        Label {
                            Layout.preferredWidth: card.labelWidth
                            Layout.alignment: Qt.AlignTop
                            text: row.modelData.label
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodyMediumSize
                            font.weight: Font.Medium
                            color: Theme.onSurfaceVariant
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.value
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodyMediumSize
                            font.weight: Font.Medium
                            color: Theme.onSurface
                            wrapMode: Text.Wrap
                        }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 1
                        color: Theme.outlineVariant
                        opacity: 0.7
                        visible: row.index < card.rows.length - 1
                    }
                }
            }
        }
    }
}
