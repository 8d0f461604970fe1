import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zemvista.Theme
import Zemvista.Services
import Zemvista.Query

// The "Adres" tab: the MAKS address register from province down to a door number, and the
// chosen address with its coordinates. It queries no parcel; its button leads to the
// "Ada / Parsel" tab.
Item {
    id: tab
    objectName: "addressTab"

    signal goToParcelTab()

    readonly property alias controller: controller

    AddressTabController {
        id: controller
        client: TkgmClient
        cache: AnswerCache
    }

    QueryPage {
        anchors.fill: parent

        PageHeading {
            title: "Adres bilgileri (MAKS)"
            subtitle: "Mekansal Adres Kayıt Sistemi üzerinden il → ilçe → mahalle → sokak → kapı numarası seçimi."
        }

        SelectionField {
            objectName: "provinceField"
            Layout.fillWidth: true
            label: "İL"
            iconName: "map"
            value: controller.province
            loader: controller.provinceLoader
            onSelected: (item) => controller.choose(AddressTabController.Province, item)
        }
        SelectionField {
            objectName: "districtField"
            Layout.fillWidth: true
            label: "İLÇE"
            iconName: "location_city"
            value: controller.district
            loader: controller.districtLoader
            enabled: controller.province !== undefined
            onSelected: (item) => controller.choose(AddressTabController.District, item)
        }
        SelectionField {
            objectName: "neighbourhoodField"
            Layout.fillWidth: true
            label: "MAHALLE"
            iconName: "home_work"
            value: controller.neighbourhood
            loader: controller.neighbourhoodLoader
            enabled: controller.district !== undefined
            onSelected: (item) => controller.choose(AddressTabController.Neighbourhood, item)
        }
        SelectionField {
            objectName: "streetField"
            Layout.fillWidth: true
            label: "SOKAK / CADDE"
            iconName: "signpost"
            value: controller.street
            loader: controller.streetLoader
            enabled: controller.neighbourhood !== undefined
            onSelected: (item) => controller.choose(AddressTabController.Street, item)
        }
        SelectionField {
            objectName: "doorNumberField"
            Layout.fillWidth: true
            label: "KAPI NO"
            iconName: "door_front"
            value: controller.doorNumber
            loader: controller.doorNumberLoader
            enabled: controller.street !== undefined
            onSelected: (item) => controller.choose(AddressTabController.DoorNumber, item)
        }

        NoticePanel {
            objectName: "hintPanel"
            Layout.fillWidth: true
            Layout.topMargin: 4
            visible: !controller.addressComplete
            tone: "neutral"
            iconName: "info_outline"
            text: "Tüm adres alanlarını seçtiğinizde, parsel sorgu seçenekleri gösterilecek. MAKS verisi her il için tam doldurulmamış olabilir; o durumda sokak/numara listesi boş gelir, \"Ada / Parsel\" sekmesini kullanın."
        }

        Rectangle {
            objectName: "addressCard"
            Layout.fillWidth: true
            Layout.topMargin: 4
            visible: controller.addressComplete
            implicitHeight: card.implicitHeight + 36
            radius: Theme.radiusLarge
            color: Theme.surfaceContainerLowest
            border.width: 1
            border.color: Theme.outlineVariant

            ColumnLayout {
                id: card
                anchors.fill: parent
                anchors.margins: 18
                spacing: 12

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    Icon {
                        name: "pin_drop"
                        size: 22
                        color: Theme.primary
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "Seçilen adres"
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.titleMediumSize
                        font.weight: Font.Bold
                        color: Theme.onSurface
                    }
                }
                Label {
                    objectName: "addressText"
                    Layout.fillWidth: true
                    text: controller.addressText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodyLargeSize
                    font.weight: Font.Medium
                    color: Theme.onSurface
                    wrapMode: Text.Wrap
                    lineHeight: 1.3
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Icon {
                        name: "my_location"
                        size: 18
                        color: Theme.onSurfaceVariant
                    }
                    Label {
                        objectName: "coordinateText"
                        Layout.fillWidth: true
                        text: controller.coordinateText
                        // A monospace face keeps the digits of equal width.
                        font.family: Theme.monoFontFamily
                        font.pixelSize: Theme.bodyMediumSize
                        color: Theme.onSurfaceVariant
                        wrapMode: Text.Wrap
                    }
                }
                NoticePanel {
                    Layout.fillWidth: true
                    tone: "info"
                    iconName: "info_outline"
                    text: "Bu adresin parselini sorgulamak için Ada/Parsel sekmesine geçin. Aynı il/ilçeyi seçip ada/parsel numarasını girin."
                }
                ActionButton {
                    objectName: "goToParcelTabButton"
                    Layout.fillWidth: true
                    iconName: "grid_view"
                    text: "Ada / Parsel sekmesine geç"
                    onClicked: tab.goToParcelTab()
                }
            }
        }
    }
}
