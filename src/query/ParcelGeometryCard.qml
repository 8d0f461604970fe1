pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Zemvista.Theme
import Zemvista.Query

// "Parsel Geometrisi": the outline drawn to scale in the chosen zone of the national grid,
// with numbered corners, north and a scale bar; the measured areas beside the registry's; the
// corner table with copy and CSV; the report and the map. "Geometri yok" without an outline.
Rectangle {
    id: card
    objectName: "geometryCard"

    required property ParcelGeometryController controller
    // Two lines per table row below this width.
    readonly property bool wide: width >= 600

    implicitHeight: column.implicitHeight + 32
    radius: Theme.radiusLarge
    color: Theme.surfaceContainerLowest
    border.width: 1
    border.color: Theme.outlineVariant

    component SmallButton: ActionButton {
        implicitHeight: 40
        variant: "outlined"
        leftPadding: 14
        rightPadding: 18
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Icon {
                name: "pentagon"
                size: 22
                color: Theme.primary
            }
            Label {
                Layout.fillWidth: true
                text: "Parsel Geometrisi"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.titleMediumSize
                font.weight: Font.Bold
                color: Theme.onSurface
                elide: Text.ElideRight
            }
        }

        Label {
            objectName: "noGeometryText"
            Layout.fillWidth: true
            visible: !card.controller.available
            text: card.controller.unavailableText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodyMediumSize
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
        }

        // The zone: the centroid's own and its neighbours.
        Flow {
            Layout.fillWidth: true
            visible: card.controller.available
            spacing: 8
            Label {
                height: 40
                verticalAlignment: Text.AlignVCenter
                text: "Dilim"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodyMediumSize
                font.weight: Font.Medium
                color: Theme.onSurfaceVariant
            }
            Repeater {
                model: card.controller.zones
                delegate: SmallButton {
                    id: zoneButton
                    required property var modelData
                    objectName: "zone_" + modelData.name
                    readonly property bool chosen: card.controller.zone === modelData.meridian
                    text: modelData.automatic ? modelData.name + " (otomatik)" : modelData.name
                    iconName: chosen ? "check" : ""
                    variant: chosen ? "filled" : "outlined"
                    checkable: true
                    checked: chosen
                    Accessible.name: text
                    onClicked: {
                        card.controller.zone = zoneButton.modelData.meridian;
                        zoneButton.checked = Qt.binding(() => zoneButton.chosen);
                    }
                }
            }
        }

        Label {
            objectName: "zoneName"
            Layout.fillWidth: true
            visible: card.controller.available
            text: card.controller.zoneName
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySmallSize
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
        }

        // The outline, north up, at one scale for both axes.
        Rectangle {
            id: canvas
            objectName: "outlineCanvas"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.round(Math.max(260, Math.min(400, width * 0.62)))
            visible: card.controller.available
            radius: Theme.radiusMedium
            color: Theme.surfaceContainerLow
            clip: true

            readonly property var fit: card.controller.available
                                       ? card.controller.layout(width, height) : ({})

            Accessible.role: Accessible.Graphic
            Accessible.name: "Parsel ana hatları, " + card.controller.corners.length
                             + " köşe, ölçek çubuğu " + (fit.scaleBarText || "")

            Shape {
                objectName: "outlineShape"
                anchors.fill: parent
                ShapePath {
                    fillColor: Qt.alpha(Theme.primary, 0.14)
                    fillRule: ShapePath.OddEvenFill
                    strokeColor: Theme.primary
                    strokeWidth: 2
                    joinStyle: ShapePath.RoundJoin
                    PathMultiline {
                        paths: canvas.fit.outline || []
                    }
                }
                ShapePath {
                    fillColor: "transparent"
                    strokeColor: Theme.error
                    strokeWidth: 2
                    strokeStyle: ShapePath.DashLine
                    dashPattern: [3, 2]
                    PathMultiline {
                        paths: canvas.fit.holes || []
                    }
                }
            }

            Repeater {
                model: canvas.fit.corners || []
                delegate: Item {
                    id: corner
                    required property var modelData
                    Rectangle {
                        x: corner.modelData.x - 3
                        y: corner.modelData.y - 3
                        width: 6
                        height: 6
                        radius: 3
                        color: Theme.primary
                    }
                    Label {
                        objectName: "cornerNumber"
                        visible: canvas.fit.numbered
                        x: Math.round(corner.modelData.labelX - width / 2)
                        y: Math.round(corner.modelData.labelY - height / 2)
                        text: corner.modelData.number
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.labelSmallSize
                        font.weight: Font.DemiBold
                        color: Theme.onSurface
                        Accessible.ignored: true
                    }
                }
            }

            // Grid north is up the card.
            Column {
                objectName: "northArrow"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 10
                spacing: 0
                Shape {
                    width: 16
                    height: 20
                    anchors.horizontalCenter: parent.horizontalCenter
                    ShapePath {
                        fillColor: Theme.onSurface
                        strokeColor: "transparent"
                        startX: 8; startY: 0
                        PathLine { x: 16; y: 20 }
                        PathLine { x: 8; y: 15 }
                        PathLine { x: 0; y: 20 }
                        PathLine { x: 8; y: 0 }
                    }
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "K"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.labelSmallSize
                    font.weight: Font.Bold
                    color: Theme.onSurface
                    Accessible.ignored: true
                }
            }

            Row {
                objectName: "scaleBar"
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.margins: 10
                spacing: 6
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: canvas.fit.scaleBarWidth || 0
                    height: 4
                    color: Theme.onSurface
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: canvas.fit.scaleBarText || ""
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.labelSmallSize
                    color: Theme.onSurface
                    Accessible.ignored: true
                }
            }
        }

        // The registry's area beside the measured one.
        ColumnLayout {
            Layout.fillWidth: true
            visible: card.controller.available
            spacing: 6
            Repeater {
                model: card.controller.measures
                delegate: RowLayout {
                    id: measure
                    required property var modelData
                    objectName: "measureRow"
                    Layout.fillWidth: true
                    spacing: 12
                    Label {
                        Layout.preferredWidth: 112
                        text: measure.modelData.label
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodyMediumSize
                        font.weight: Font.Medium
                        color: Theme.onSurfaceVariant
                        elide: Text.ElideRight
                    }
                    Label {
                        Layout.fillWidth: true
                        text: measure.modelData.value
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodyMediumSize
                        font.weight: measure.modelData.marked ? Font.Bold : Font.Medium
                        color: measure.modelData.marked ? Theme.error : Theme.onSurface
                        wrapMode: Text.Wrap
                    }
                }
            }
            Label {
                objectName: "measureNote"
                Layout.fillWidth: true
                visible: text.length > 0
                text: card.controller.measureNote
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySmallSize + 1
                font.weight: Font.Medium
                color: Theme.error
                wrapMode: Text.Wrap
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            visible: card.controller.available
            color: Theme.outlineVariant
        }

        Label {
            Layout.fillWidth: true
            visible: card.controller.available
            text: "Köşe Koordinatları"
            font.family: Theme.fontFamily
            font.pixelSize: Theme.titleMediumSize - 1
            font.weight: Font.Bold
            color: Theme.onSurface
        }

        // The table: one line per corner when there is room, two otherwise.
        ColumnLayout {
            objectName: "cornerTable"
            Layout.fillWidth: true
            visible: card.controller.available
            spacing: 0

            component Cell: Label {
                property bool header: false
                horizontalAlignment: Text.AlignRight
                font.family: header ? Theme.fontFamily : Theme.monoFontFamily
                font.pixelSize: Theme.bodySmallSize + 1
                font.weight: header ? Font.DemiBold : Font.Normal
                color: header ? Theme.onSurfaceVariant : Theme.onSurface
                elide: Text.ElideLeft
                Accessible.ignored: true
            }

            GridLayout {
                Layout.fillWidth: true
                Layout.bottomMargin: 6
                columns: card.wide ? 5 : 3
                columnSpacing: 10
                rowSpacing: 0
                Cell { header: true; text: "No"; horizontalAlignment: Text.AlignLeft; Layout.preferredWidth: 28 }
                Cell { header: true; Layout.fillWidth: true; Layout.preferredWidth: 10
                       text: card.wide ? card.controller.columns[1] || "" : (card.controller.columns[1] || "") + "\n" + "Enlem (°)" }
                Cell { header: true; Layout.fillWidth: true; Layout.preferredWidth: 10
                       text: card.wide ? card.controller.columns[2] || "" : (card.controller.columns[2] || "") + "\n" + "Boylam (°)" }
                Cell { header: true; visible: card.wide; Layout.fillWidth: true; Layout.preferredWidth: 10; text: "Enlem (°)" }
                Cell { header: true; visible: card.wide; Layout.fillWidth: true; Layout.preferredWidth: 10; text: "Boylam (°)" }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Theme.outline
            }
            Repeater {
                model: card.controller.corners
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "cornerRow"
                    Layout.fillWidth: true
                    implicitHeight: grid.implicitHeight + 10
                    color: index % 2 === 1 ? Qt.alpha(Theme.onSurface, 0.04) : "transparent"
                    Accessible.role: Accessible.ListItem
                    Accessible.name: row.modelData.number + ". köşe: Y " + row.modelData.cells[1]
                                     + ", X " + row.modelData.cells[2] + ", enlem "
                                     + row.modelData.cells[3] + ", boylam " + row.modelData.cells[4]
                                     + (row.modelData.hole ? ", boşluk sınırı" : "")
                    GridLayout {
                        id: grid
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        columns: card.wide ? 5 : 3
                        columnSpacing: 10
                        rowSpacing: 2
                        Cell {
                            text: row.modelData.cells[0]
                            horizontalAlignment: Text.AlignLeft
                            font.family: Theme.fontFamily
                            font.weight: Font.DemiBold
                            color: row.modelData.hole ? Theme.error : Theme.onSurface
                            Layout.preferredWidth: 28
                            Layout.rowSpan: card.wide ? 1 : 2
                        }
                        Cell { text: row.modelData.cells[1]; Layout.fillWidth: true; Layout.preferredWidth: 10 }
                        Cell { text: row.modelData.cells[2]; Layout.fillWidth: true; Layout.preferredWidth: 10 }
                        Cell { text: row.modelData.cells[3]; Layout.fillWidth: true; Layout.preferredWidth: 10 }
                        Cell { text: row.modelData.cells[4]; Layout.fillWidth: true; Layout.preferredWidth: 10 }
                    }
                }
            }
        }

        Flow {
            Layout.fillWidth: true
            visible: card.controller.available
            spacing: 8
            SmallButton {
                objectName: "copyTableButton"
                text: "Tabloyu Kopyala"
                iconName: "content_copy"
                onClicked: card.controller.copyTable()
            }
            SmallButton {
                objectName: "saveCsvButton"
                text: "CSV Kaydet"
                iconName: "table_view"
                busy: card.controller.busyAction === "csv"
                enabled: !busy
                onClicked: card.controller.startSaveCsv()
            }
            SmallButton {
                objectName: "reportButton"
                text: "Parsel Raporu"
                iconName: "picture_as_pdf"
                busy: card.controller.busyAction === "pdf"
                enabled: !busy
                onClicked: card.controller.startSaveReport()
            }
            SmallButton {
                objectName: "printButton"
                text: "Yazdır"
                iconName: "print"
                busy: card.controller.busyAction === "print"
                enabled: !busy
                onClicked: card.controller.startPrintReport()
            }
            SmallButton {
                objectName: "mapButton"
                text: "Haritada aç"
                iconName: "map"
                onClicked: card.controller.openMap()
            }
        }
    }
}
