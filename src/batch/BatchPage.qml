pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Zemvista.Theme
import Zemvista.Services
import Zemvista.Query
import Zemvista.Batch

// "Toplu İndirme": the parcels of a CSV file downloaded into one folder, a row at a time, with
// the table filling in as the rows finish. Stops cleanly at the land registry's daily limit or
// when asked to, and goes on later where it stopped.
Page {
    id: page
    objectName: "batchPage"

    readonly property alias controller: controller
    readonly property bool narrow: width < 640
    readonly property bool running: controller.runState === BatchController.Running
                                    || controller.runState === BatchController.Stopping

    background: Rectangle { color: Theme.surface }

    BatchController {
        id: controller
        client: TkgmClient
        cache: AnswerCache
    }

    header: Column {
        AppBar {
            width: parent.width
            IconButton {
                objectName: "backButton"
                iconName: "arrow_back"
                toolTipText: "Geri"
                onClicked: page.StackView.view.pop()
            }
            Label {
                Layout.fillWidth: true
                text: "Toplu İndirme"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.titleLargeSize
                font.weight: Font.DemiBold
                color: Theme.onSurface
                elide: Text.ElideRight
            }
        }
        Rectangle { width: parent.width; height: 1; color: Theme.outlineVariant }
    }

    FileDialog {
        id: inputDialog
        title: "CSV dosyasını seçin"
        nameFilters: ["CSV dosyaları (*.csv *.txt)", "Tüm dosyalar (*)"]
        onAccepted: controller.chooseInput(selectedFile)
    }
    FolderDialog {
        id: folderDialog
        title: "İndirme klasörünü seçin"
        onAccepted: controller.chooseFolder(selectedFolder)
    }

    ListView {
        id: table
        objectName: "batchTable"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: controller.rows
        spacing: 0
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.Table
        Accessible.name: "Satırlar"

        // The controls scroll with the rows, in the margin above them: an item in the view's
        // content rather than its header, which Qt 6.4 cannot make as a bound component.
        topMargin: controlsArea.height
        bottomMargin: Theme.pagePadding + 4

        // The rows stay put when the controls above them grow (the counts, a message); a view
        // that showed the page's top goes on showing it.
        readonly property real firstY: originY - topMargin
        property bool showsTop: true
        onContentYChanged: showsTop = contentY <= firstY + 1
        onFirstYChanged: if (showsTop) contentY = firstY

        readonly property real columnX: Math.round((width - columnWidth) / 2)
        readonly property real columnWidth: Math.min(width - 2 * (Theme.pagePadding + 4), 960)

        Item {
            id: controlsArea
            parent: table.contentItem
            y: table.originY - height
            width: table.width
            height: controls.implicitHeight + Theme.pagePadding + 4 + 8

            ColumnLayout {
                id: controls
                x: table.columnX
                y: Theme.pagePadding + 4
                width: table.columnWidth
                spacing: 12

                PageHeading {
                    title: "Toplu indirme"
                    subtitle: "CSV dosyasındaki parselleri bir klasöre indirir. İlk satır sütun adlarını taşır: il, ilçe, mahalle (ya da mahalleId), ada, parsel. TKGM günlük sorgu limitine ulaşınca durur; sonra kaldığı yerden sürdürülür."
                }

                GridLayout {
                    Layout.fillWidth: true
                    columns: page.narrow ? 1 : 2
                    columnSpacing: 12
                    rowSpacing: 12
                    PathField {
                        objectName: "inputField"
                        Layout.fillWidth: true
                        label: "CSV DOSYASI"
                        iconName: "description"
                        path: controller.inputPath
                        enabled: !page.running
                        onClicked: inputDialog.open()
                    }
                    PathField {
                        objectName: "folderField"
                        Layout.fillWidth: true
                        label: "KLASÖR"
                        iconName: "folder_open"
                        path: controller.folder
                        enabled: !page.running
                        onClicked: folderDialog.open()
                    }
                }

                Flow {
                    Layout.fillWidth: true
                    spacing: 4
                    Label {
                        height: 40
                        verticalAlignment: Text.AlignVCenter
                        rightPadding: 8
                        text: "Biçimler"
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodyMediumSize
                        font.weight: Font.DemiBold
                        color: Theme.onSurfaceVariant
                    }
                    Repeater {
                        model: [
                            { label: "DXF", format: "dxf" },
                            { label: "PDF", format: "pdf" },
                            { label: "KML", format: "kml" },
                            { label: "GeoJSON", format: "geojson" },
                            { label: "SHAPE", format: "shape" }
                        ]
                        delegate: CheckBox {
                            id: formatBox
                            required property var modelData
                            objectName: "formatBox_" + modelData.format
                            text: modelData.label
                            enabled: !page.running
                            checked: controller.formats.indexOf(modelData.format) >= 0
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodyMediumSize
                            Material.accent: Theme.primary
                            Accessible.name: text
                            Accessible.onPressAction: if (enabled) formatBox.toggle()
                            onCheckedChanged: if (checked !== (controller.formats.indexOf(modelData.format) >= 0)) controller.setFormatChosen(modelData.format, checked)
                        }
                    }
                }

                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    ActionButton {
                        objectName: "startButton"
                        text: controller.resumable ? "Devam et" : "Başlat"
                        iconName: controller.resumable ? "play_circle" : "download"
                        busy: page.running
                        enabled: controller.canStart
                        onClicked: controller.start()
                    }
                    ActionButton {
                        objectName: "stopButton"
                        visible: page.running
                        variant: "outlined"
                        text: controller.runState === BatchController.Stopping ? "Durduruluyor…" : "Durdur"
                        iconName: "stop_circle"
                        enabled: controller.runState === BatchController.Running
                        onClicked: controller.stop()
                    }
                    ActionButton {
                        objectName: "openFolderButton"
                        visible: controller.runState === BatchController.Ended
                        variant: "outlined"
                        text: "Klasörü aç"
                        iconName: "folder_open"
                        onClicked: controller.openFolder()
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    visible: controller.countsText.length > 0
                    spacing: 6
                    ProgressBar {
                        objectName: "batchProgress"
                        Layout.fillWidth: true
                        value: controller.progress
                        Material.accent: Theme.primary
                        Accessible.name: "İlerleme"
                    }
                    Label {
                        objectName: "countsText"
                        Layout.fillWidth: true
                        text: controller.countsText
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodyMediumSize
                        color: Theme.onSurfaceVariant
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                NoticePanel {
                    objectName: "messagePanel"
                    Layout.fillWidth: true
                    visible: controller.message.length > 0
                    tone: controller.messageTone
                    iconName: controller.messageTone === "error" ? "error_outline" : "info"
                    text: controller.message
                }

                // The table's column heads, on wide windows only: narrow rows carry two lines.
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    visible: !page.narrow && controller.rowCount > 0
                    spacing: 12
                    HeadCell { Layout.preferredWidth: 52; text: "Satır" }
                    HeadCell { Layout.preferredWidth: 230; text: "İl / İlçe / Mahalle" }
                    HeadCell { Layout.preferredWidth: 90; text: "Ada / Parsel" }
                    HeadCell { Layout.preferredWidth: 100; text: "Durum" }
                    HeadCell { Layout.fillWidth: true; text: "Dosyalar / hata" }
                }
            }
        }

        delegate: Item {
            id: rowItem
            required property int index
            required property int number
            required property string place
            required property string parcel
            required property int rowState
            required property string stateText
            required property string detail
            required property string source

            readonly property color stateColour: rowState === BatchRowModel.Failed ? Theme.error
                                                 : rowState === BatchRowModel.Saved ? Theme.primary
                                                 : Theme.onSurfaceVariant

            objectName: "batchRow:" + number
            width: table.width
            height: body.implicitHeight + 16
            Accessible.role: Accessible.Row
            Accessible.name: "Satır " + number + ": " + place + ", " + parcel + ", " + stateText
                             + (detail.length > 0 ? ", " + detail : "")

            Rectangle {
                x: table.columnX
                width: table.columnWidth
                height: parent.height
                color: rowItem.index % 2 === 0 ? Theme.surfaceContainerLow : "transparent"
                radius: Theme.radiusSmall
            }

            GridLayout {
                id: body
                x: table.columnX + 8
                y: 8
                width: table.columnWidth - 16
                columns: page.narrow ? 3 : 5
                columnSpacing: 12
                rowSpacing: 2

                Label {
                    Layout.preferredWidth: page.narrow ? 36 : 44
                    Layout.alignment: Qt.AlignTop
                    text: rowItem.number
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodyMediumSize
                    color: Theme.onSurfaceVariant
                }
                Label {
                    Layout.preferredWidth: page.narrow ? -1 : 230
                    Layout.fillWidth: page.narrow
                    Layout.alignment: Qt.AlignTop
                    text: page.narrow ? rowItem.place + " · " + rowItem.parcel : rowItem.place
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodyMediumSize
                    color: Theme.onSurface
                    wrapMode: Text.Wrap
                }
                Label {
                    visible: !page.narrow
                    Layout.preferredWidth: 90
                    Layout.alignment: Qt.AlignTop
                    text: rowItem.parcel
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodyMediumSize
                    color: Theme.onSurface
                }
                Label {
                    objectName: "stateText"
                    Layout.preferredWidth: page.narrow ? -1 : 100
                    Layout.alignment: Qt.AlignTop | (page.narrow ? Qt.AlignRight : Qt.AlignLeft)
                    text: rowItem.stateText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodyMediumSize
                    font.weight: Font.DemiBold
                    color: rowItem.stateColour
                }
                Label {
                    objectName: "detailText"
                    Layout.fillWidth: true
                    Layout.columnSpan: page.narrow ? 2 : 1
                    Layout.column: page.narrow ? 1 : 4
                    Layout.row: page.narrow ? 1 : 0
                    // Wide rows keep the cell even when empty: it takes the width the others leave.
                    visible: !page.narrow || text.length > 0
                    text: rowItem.detail + (rowItem.source.length > 0 && rowItem.source !== "TKGM"
                                            ? "  (" + rowItem.source + ")" : "")
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodySmallSize + 1
                    color: rowItem.rowState === BatchRowModel.Failed ? Theme.error : Theme.onSurfaceVariant
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                }
            }
        }
    }

    component HeadCell: Label {
        font.family: Theme.fontFamily
        font.pixelSize: Theme.labelSmallSize
        font.weight: Font.DemiBold
        font.letterSpacing: 0.5
        color: Theme.onSurfaceVariant
        elide: Text.ElideRight
    }

    // A tile like a selection field's: a chosen file or folder, or "Seçiniz…".
    component PathField: AbstractButton {
        id: field
        property string label
        property string iconName
        property string path

        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        opacity: enabled ? 1 : 0.5
        padding: 12
        implicitHeight: Math.max(64, implicitContentHeight + topPadding + bottomPadding)
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.description: path.length > 0 ? path : "Seçiniz…"
        Accessible.onPressAction: if (field.enabled && field.visible) field.clicked()
        Keys.onReturnPressed: field.clicked()
        Keys.onEnterPressed: field.clicked()

        background: Rectangle {
            radius: Theme.radiusMedium
            color: field.hovered && field.enabled ? Theme.surfaceContainer : Theme.surfaceContainerLowest
            border.width: 1
            border.color: Theme.outlineVariant
            FocusRing {
                control: field
                shapeRadius: parent.radius
            }
        }
        contentItem: RowLayout {
            spacing: 12
            Rectangle {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                radius: 10
                color: Theme.primaryContainer
                Icon {
                    anchors.centerIn: parent
                    name: field.iconName
                    size: 22
                    color: Theme.onPrimaryContainer
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: field.label
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.labelSmallSize
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.5
                    color: Theme.onSurfaceVariant
                }
                Label {
                    Layout.fillWidth: true
                    text: field.path.length > 0 ? field.path : "Seçiniz…"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodyLargeSize
                    font.weight: field.path.length > 0 ? Font.Medium : Font.Normal
                    color: field.path.length > 0 ? Theme.onSurface : Theme.outline
                    elide: Text.ElideMiddle
                }
            }
        }
    }
}
