pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zemvista.Theme
import Zemvista.Services
import Zemvista.Files
import Zemvista.Query

// The page a found parcel opens: its registry attributes and its files in five formats.
// Closed with the platform's back action or the app bar's back button.
Page {
    id: view
    objectName: "parcelDetailView"

    property alias record: controller.record
    // The parcel's outline (a ParcelGeometry), or nothing.
    property alias geometry: geometryController.geometry
    property alias cacheMark: controller.cacheMark
    readonly property alias controller: controller
    readonly property alias geometryController: geometryController

    // Owned by the view, so a sheet still open when the view goes goes with it.
    function showRepairSheet(savedDownload, sheet, cacheMark) {
        (repairSheet.createObject(view, {
            parent: view.Overlay.overlay,
            download: savedDownload,
            sheet: sheet,
            cacheMark: cacheMark
        }) as RepairResultSheet).open();
    }

    background: Rectangle { color: Theme.surface }

    ParcelDetailController {
        id: controller
        client: TkgmClient
        fileOutput: FileOutput
        telemetry: Telemetry
        cache: AnswerCache
        presenter: ResultPresenter
        onSnackBarRequested: (text) => snackBar.show(text)
        onRepairSheetRequested: (savedDownload, sheet, cacheMark) => view.showRepairSheet(savedDownload, sheet, cacheMark)
    }

    ParcelGeometryController {
        id: geometryController
        record: controller.record
        client: TkgmClient
        fileOutput: FileOutput
        onSnackBarRequested: (text) => snackBar.show(text)
    }

    header: Column {
        AppBar {
            width: parent.width
            IconButton {
                objectName: "backButton"
                iconName: "arrow_back"
                toolTipText: "Geri"
                onClicked: view.StackView.view.pop()
            }
            Label {
                Layout.fillWidth: true
                text: "Parsel Detayı"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.titleLargeSize
                font.weight: Font.DemiBold
                color: Theme.onSurface
                elide: Text.ElideRight
            }
        }
        Rectangle { width: parent.width; height: 1; color: Theme.outlineVariant }
    }

    QueryPage {
        id: queryPage
        anchors.fill: parent
        // A snack bar leaves the format buttons in sight above it.
        bottomClearance: snackBar.clearance
        onBottomClearanceChanged: if (bottomClearance > 0) revealFormats.restart()

        Rectangle {
            objectName: "headerCard"
            Layout.fillWidth: true
            implicitHeight: headerColumn.implicitHeight + 36
            radius: Theme.radiusLarge
            color: Theme.primaryContainer

            ColumnLayout {
                id: headerColumn
                anchors.fill: parent
                anchors.margins: 18
                spacing: 14
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 14
                    Rectangle {
                        Layout.preferredWidth: 48
                        Layout.preferredHeight: 48
                        Layout.alignment: Qt.AlignTop
                        radius: 14
                        color: Theme.primary
                        Icon {
                            anchors.centerIn: parent
                            name: "terrain"
                            size: 26
                            color: Theme.onPrimary
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Label {
                            objectName: "titleText"
                            Layout.fillWidth: true
                            text: controller.title
                            font.family: Theme.fontFamily
                            font.pixelSize: 24
                            font.weight: Font.Bold
                            color: Theme.onPrimaryContainer
                            wrapMode: Text.Wrap
                        }
                        Label {
                            objectName: "summaryText"
                            Layout.fillWidth: true
                            visible: controller.summary.length > 0
                            text: controller.summary
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodyMediumSize
                            color: Theme.onPrimaryContainer
                            opacity: 0.85
                            wrapMode: Text.Wrap
                        }
                    }
                }
                CacheMark {
                    objectName: "cacheMarkLine"
                    Layout.fillWidth: true
                    text: controller.cacheMark
                    color: Theme.onPrimaryContainer
                }
                Flow {
                    Layout.fillWidth: true
                    visible: controller.chips.length > 0
                    spacing: 8
                    Repeater {
                        model: controller.chips
                        delegate: Rectangle {
                            id: chip
                            objectName: "chip"
                            required property var modelData
                            width: Math.min(chipRow.implicitWidth + 24, headerColumn.width)
                            height: 32
                            radius: Theme.radiusSmall
                            color: Theme.surfaceContainerLowest
                            Row {
                                id: chipRow
                                anchors.verticalCenter: parent.verticalCenter
                                x: 12
                                spacing: 6
                                Icon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: chip.modelData.icon
                                    size: 18
                                    color: Theme.primary
                                }
                                Label {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: Math.min(implicitWidth, headerColumn.width - 54)
                                    text: chip.modelData.text
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.bodyMediumSize
                                    font.weight: Font.Medium
                                    color: Theme.onSurface
                                    elide: Text.ElideRight
                                }
                            }
                        }
                    }
                }
            }
        }

        Repeater {
            model: controller.sections
            delegate: DetailSection {
                required property var modelData
                objectName: "section"
                Layout.fillWidth: true
                title: modelData.title
                iconName: modelData.icon
                rows: modelData.rows
            }
        }

        ParcelGeometryCard {
            Layout.fillWidth: true
            controller: geometryController
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 4
            Label {
                Layout.fillWidth: true
                text: "Dosya İndir"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.titleMediumSize
                font.weight: Font.Bold
                color: Theme.onSurface
            }
            Label {
                Layout.fillWidth: true
                text: "DXF formatında indirme otomatik olarak düzeltilir (NaN, projeksiyon, görünüm)."
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySmallSize + 1
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
        }

        Flow {
            id: formats
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            spacing: 8
            Repeater {
                model: controller.formats
                delegate: ActionButton {
                    id: formatButton
                    required property var modelData
                    objectName: "format_" + modelData.format
                    text: modelData.label
                    iconName: modelData.icon
                    variant: modelData.filled ? "filled" : "outlined"
                    busy: controller.downloadingFormat === modelData.format
                    enabled: !busy
                    onClicked: controller.startDownload(formatButton.modelData.format)
                }
            }
            // Made here from the outline in the chosen zone, not downloaded.
            ActionButton {
                objectName: "format_dxf-tm"
                visible: geometryController.available
                text: "DXF (ITRF96 TM)"
                iconName: "grid_on"
                variant: "outlined"
                busy: geometryController.busyAction === "dxf-tm"
                enabled: !busy
                onClicked: geometryController.startSaveDxf()
            }
        }
    }

    // On the next turn of the event loop, after the page has grown by the clearance.
    Timer {
        id: revealFormats
        interval: 0
        onTriggered: queryPage.reveal(formats)
    }

    Component {
        id: repairSheet
        RepairResultSheet {
            id: resultSheet
            property int sheet
            onClosed: {
                controller.finishRepairSheet(resultSheet.sheet);
                resultSheet.destroy();
            }
        }
    }

    SnackBar {
        id: snackBar
        objectName: "snackBar"
    }
}
