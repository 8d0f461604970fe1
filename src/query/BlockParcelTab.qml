import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Zemvista.Services
import Zemvista.Query

// The "Ada / Parsel" tab: province, district and neighbourhood, the ada and parsel
// numbers and the parcel query. A found parcel opens its detail view above the home shell.
Item {
    id: tab
    objectName: "blockParcelTab"

    readonly property alias controller: controller
    // The program's page stack, which the detail view goes onto; the owner hands it over.
    property T.StackView pageStack

    function openDetailView(record, geometry, cacheMark) {
        if (tab.pageStack)
            tab.pageStack.push(Qt.resolvedUrl("ParcelDetailView.qml"),
                               { record: record, geometry: geometry, cacheMark: cacheMark });
    }

    BlockParcelTabController {
        id: controller
        client: TkgmClient
        cache: AnswerCache
        telemetry: Telemetry
        onParcelFound: (record, geometry, cacheMark) => tab.openDetailView(record, geometry, cacheMark)
    }

    QueryPage {
        anchors.fill: parent

        PageHeading {
            title: "Ada / Parsel ile sorgu"
            subtitle: "Mahalleyi seçin, ardından ada ve parsel numaralarını girin."
        }

        SelectionField {
            objectName: "provinceField"
            Layout.fillWidth: true
            label: "İL"
            iconName: "map"
            value: controller.province
            loader: controller.provinceLoader
            onSelected: (item) => controller.chooseProvince(item)
        }
        SelectionField {
            objectName: "districtField"
            Layout.fillWidth: true
            label: "İLÇE"
            iconName: "location_city"
            value: controller.district
            loader: controller.districtLoader
            enabled: controller.province !== undefined
            onSelected: (item) => controller.chooseDistrict(item)
        }
        SelectionField {
            objectName: "neighbourhoodField"
            Layout.fillWidth: true
            label: "MAHALLE"
            iconName: "home_work"
            value: controller.neighbourhood
            loader: controller.neighbourhoodLoader
            enabled: controller.district !== undefined
            onSelected: (item) => controller.chooseNeighbourhood(item)
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            NumberField {
                id: adaField
                objectName: "adaField"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                label: "ADA"
                hint: "örn. 7"
                text: controller.adaText
                onTextChanged: controller.adaText = text
                Keys.onReturnPressed: parselField.forceActiveFocus()
                Keys.onEnterPressed: parselField.forceActiveFocus()
            }
            NumberField {
                id: parselField
                objectName: "parselField"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                label: "PARSEL"
                hint: "örn. 202"
                text: controller.parselText
                onTextChanged: controller.parselText = text
                Keys.onReturnPressed: controller.runQuery()
                Keys.onEnterPressed: controller.runQuery()
            }
        }

        NoticePanel {
            objectName: "errorBox"
            Layout.fillWidth: true
            visible: controller.hasError
            tone: "error"
            iconName: "error_outline"
            text: controller.errorText
        }

        ActionButton {
            objectName: "queryButton"
            Layout.fillWidth: true
            Layout.topMargin: 4
            text: controller.busy ? "Sorgulanıyor…" : "Parseli Sorgula"
            iconName: "search"
            busy: controller.busy
            enabled: controller.queryEnabled
            onClicked: controller.runQuery()
        }
    }
}
