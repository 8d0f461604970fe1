import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zemvista.Theme
import Zemvista.Services
import Zemvista.Files

// After a download: that the file was saved, what the DXF repair did, the folder it went to,
// and buttons to share or open it. Closed by dragging it down or pressing outside.
BottomSheet {
    id: sheet
    objectName: "repairResultSheet"

    // The SavedDownload to show.
    property alias download: controller.download
    readonly property repairReport report: controller.report
    // "Önbellekten · …" when the file came from the answer cache.
    property string cacheMark

    scrollTarget: flick
    accessibleName: report.title
    // Opens just tall enough for its content (below the 28-pixel drag handle).
    openFraction: windowHeight > 0
                  ? Math.max(0.25, Math.min(maxFraction, (flick.contentHeight + 28) / windowHeight))
                  : 0.7
    minFraction: Math.min(0.4, openFraction)
    // The layout settles only after the sheet has begun to open (and again when the window
    // is resized): the sheet follows it.
    onOpenFractionChanged: {
        if (visible)
            fraction = openFraction;
    }

    component SheetButton: Button {
        id: button

        property string iconName
        property bool filled: false
        readonly property color foreground: filled ? Theme.onPrimary : Theme.primary

        implicitHeight: 48
        font.family: Theme.fontFamily
        font.pixelSize: Theme.bodyLargeSize
        font.weight: Font.DemiBold
        font.capitalization: Font.MixedCase
        Material.elevation: 0

        background: Rectangle {
            radius: height / 2
            color: button.filled ? Theme.primary : "transparent"
            border.width: button.filled ? 0 : 1
            border.color: Theme.outline

            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: button.filled ? Theme.filledStateLayer : button.foreground
                opacity: button.down || button.visualFocus ? 0.12 : button.hovered ? 0.08 : 0
            }
            FocusRing {
                control: button
                shapeRadius: parent.radius
            }
        }
        Accessible.name: button.text
        Accessible.onPressAction: if (button.enabled && button.visible) button.clicked()
        contentItem: Item {
            implicitWidth: children[0].implicitWidth
            implicitHeight: children[0].implicitHeight
            Row {
                anchors.centerIn: parent
                spacing: 8
                Icon {
                    name: button.iconName
                    size: 20
                    color: button.foreground
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: button.text
                    font: button.font
                    color: button.foreground
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }

    RepairResultController {
        id: controller
    }

    Flickable {
        id: flick
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: content.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: content
            x: 24
            width: flick.width - 48
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                spacing: 16

                Rectangle {
                    objectName: "headerTile"
                    Layout.preferredWidth: 56
                    Layout.preferredHeight: 56
                    Layout.alignment: Qt.AlignTop
                    radius: Theme.radiusLarge
                    color: sheet.report.dxf ? Theme.primaryContainer : Theme.secondaryContainer
                    Icon {
                        anchors.centerIn: parent
                        name: sheet.report.headerIcon
                        size: 32
                        color: sheet.report.dxf ? Theme.onPrimaryContainer
                                                : Theme.onSecondaryContainer
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    spacing: 4
                    Text {
                        objectName: "title"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Layout.fillWidth: true
                        text: sheet.report.title
                        wrapMode: Text.Wrap
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.titleLargeSize
                        font.weight: Font.DemiBold
                        color: Theme.onSurface
                    }
                    Text {
                        objectName: "fileName"
                        // Read in full, however the line is cut.
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.description: "Kaydedilen dosya"
                        Layout.fillWidth: true
                        text: sheet.report.fileName
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodySmallSize
                        color: Theme.onSurfaceVariant
                    }
                }
            }

            CacheMark {
                objectName: "cacheMarkLine"
                Layout.fillWidth: true
                text: sheet.cacheMark
            }

            Rectangle {
                objectName: "reportPanel"
                visible: sheet.report.repaired
                Layout.fillWidth: true
                implicitHeight: reportColumn.implicitHeight + 32
                radius: Theme.radiusLarge
                color: Qt.alpha(Theme.primaryContainer, Theme.dark ? 0.35 : 0.45)
                border.width: 1
                border.color: Qt.alpha(Theme.primary, 0.2)

                ColumnLayout {
                    id: reportColumn
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 10

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Icon {
                            name: sheet.report.headingIcon
                            size: 20
                            color: Theme.primary
                        }
                        Text {
                            Layout.fillWidth: true
                            text: sheet.report.heading
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodyLargeSize
                            font.weight: Font.DemiBold
                            color: Theme.onSurface
                        }
                    }
                    Repeater {
                        model: sheet.report.rows
                        RowLayout {
                            id: reportRow
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: 10
                            Icon {
                                Layout.alignment: Qt.AlignTop
                                Layout.topMargin: 1
                                name: reportRow.modelData.icon
                                size: 18
                                color: Theme.primary
                            }
                            Text {
                                objectName: "reportRow"
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                Layout.fillWidth: true
                                text: reportRow.modelData.text
                                wrapMode: Text.Wrap
                                lineHeightMode: Text.ProportionalHeight
                                lineHeight: 1.4
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.bodyMediumSize
                                color: Theme.onSurface
                            }
                        }
                    }
                }
            }

            Rectangle {
                objectName: "notRepairedNotice"
                visible: sheet.report.notice !== ""
                Layout.fillWidth: true
                implicitHeight: noticeRow.implicitHeight + 28
                radius: Theme.radiusLarge
                color: Theme.tertiaryContainer

                RowLayout {
                    id: noticeRow
                    x: 16
                    y: 14
                    width: parent.width - 32
                    spacing: 10
                    Icon {
                        Layout.alignment: Qt.AlignTop
                        name: "info_outline"
                        size: 20
                        color: Theme.onTertiaryContainer
                    }
                    Text {
                        objectName: "notice"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Layout.fillWidth: true
                        text: sheet.report.notice
                        wrapMode: Text.Wrap
                        lineHeightMode: Text.ProportionalHeight
                        lineHeight: 1.4
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodyMediumSize
                        color: Theme.onTertiaryContainer
                    }
                }
            }

            Rectangle {
                objectName: "folderLine"
                Layout.fillWidth: true
                implicitHeight: folderRow.implicitHeight + 24
                radius: Theme.radiusMedium
                color: "transparent"
                border.width: 1
                border.color: Theme.outlineVariant

                RowLayout {
                    id: folderRow
                    x: 14
                    y: 12
                    width: parent.width - 28
                    spacing: 10
                    Icon {
                        Layout.alignment: Qt.AlignTop
                        name: "folder"
                        size: 20
                        color: Theme.onSurfaceVariant
                    }
                    Text {
                        objectName: "folder"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.description: "Kaydedildiği klasör"
                        Layout.fillWidth: true
                        text: sheet.report.folder
                        wrapMode: Text.WrapAnywhere
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.family: Theme.monoFontFamily
                        font.pixelSize: Theme.bodySmallSize
                        color: Theme.onSurfaceVariant
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                SheetButton {
                    objectName: "shareButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: "Paylaş"
                    iconName: "share"
                    onClicked: FileOutput.shareFile(sheet.report.savedPath)
                }
                SheetButton {
                    objectName: "openButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: "Aç"
                    iconName: "open_in_new"
                    filled: true
                    onClicked: FileOutput.openWithSystem(sheet.report.savedPath)
                }
            }
        }
    }
}
