import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Templates as T
import Zemvista.Theme
import Zemvista.Query
import Zemvista.Account
import Zemvista.Services
import Zemvista.Batch

// Native query mode: the app bar with the mode switch and the shared right-hand group, and
// the "Adres" and "Ada / Parsel" tabs. A tab that is not on screen is not kept alive.
Page {
    id: screen
    objectName: "nativeQueryScreen"

    signal switchToBrowser()
    signal aboutRequested(Item returnFocusTo)

    property alias currentIndex: tabs.currentIndex
    // The program's page stack, where the batch page and a parcel's detail view go.
    readonly property T.StackView pageStack: (ApplicationWindow.window as AppWindow)?.pageStack ?? null
    // Where the tab view stands: 0 shows "Adres", 1 "Ada / Parsel"; in between while it slides.
    property real position: 0

    function goToParcelTab() {
        tabs.currentIndex = 1;
    }

    background: Rectangle { color: Theme.surface }

    header: Column {
        AppBar {
            width: parent.width
            LogoMark { size: 34 }
            Column {
                Layout.fillWidth: true
                clip: true
                spacing: 1
                Label {
                    objectName: "appBarTitle"
                    text: "Zemvista"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.titleMediumSize + 1
                    font.weight: Font.Bold
                    color: Theme.onSurface
                }
                Label {
                    text: "Native sorgu • DXF düzeltici"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodySmallSize
                    color: Theme.onSurfaceVariant
                    elide: Text.ElideRight
                    width: parent.width
                }
            }
            ModeButton {
                objectName: "switchToBrowserButton"
                iconName: "public"
                label: "Tarayıcı modu"
                toolTipText: "Tarayıcı moduna geç"
                showLabel: screen.width >= 640
                onClicked: screen.switchToBrowser()
            }
            AppBarActions {
                onAboutRequested: (returnFocusTo) => screen.aboutRequested(returnFocusTo)
                menuEntries: [
                    MenuEntry {
                        objectName: "batchMenuItem"
                        text: "Toplu İndirme"
                        iconName: "playlist_add_check"
                        onTriggered: {
                            if (screen.pageStack)
                                screen.pageStack.push(batchPage);
                        }
                    },
                    MenuEntry {
                        objectName: "clearCacheMenuItem"
                        text: "Önbelleği temizle"
                        detail: AnswerCache.sizeText
                        iconName: "delete_sweep"
                        onTriggered: {
                            AnswerCache.clear();
                            snackBar.show("Önbellek temizlendi.");
                        }
                    }
                ]
            }
        }
        TabBar {
            id: tabs
            objectName: "tabBar"
            width: parent.width
            Material.background: Theme.surface
            Material.accent: Theme.primary
            Material.foreground: Theme.onSurfaceVariant
            onCurrentIndexChanged: slide.restartTo(currentIndex)

            QueryTabButton { text: "Adres"; iconName: "location_on" }
            QueryTabButton { text: "Ada / Parsel"; iconName: "grid_view" }
        }
        Rectangle { width: parent.width; height: 1; color: Theme.outlineVariant }
    }

    NumberAnimation {
        id: slide
        target: screen
        property: "position"
        duration: 300
        easing.type: Easing.Bezier
        easing.bezierCurve: Theme.standardEasing

        function restartTo(index) {
            stop();
            to = index;
            start();
        }
    }

    Item {
        id: tabView
        anchors.fill: parent
        clip: true

        Loader {
            id: addressTab
            objectName: "addressTabLoader"
            width: tabView.width
            height: tabView.height
            x: -screen.position * tabView.width
            active: screen.position < 1
            sourceComponent: AddressTab {}
        }
        Loader {
            id: parcelTab
            objectName: "parcelTabLoader"
            width: tabView.width
            height: tabView.height
            x: (1 - screen.position) * tabView.width
            active: screen.position > 0
            sourceComponent: BlockParcelTab {}
        }
    }
    Connections {
        target: addressTab.item as AddressTab
        function onGoToParcelTab() {
            screen.goToParcelTab();
        }
    }
    Binding {
        target: parcelTab.item as BlockParcelTab
        property: "pageStack"
        value: screen.pageStack
    }

    SnackBar {
        id: snackBar
        objectName: "nativeSnackBar"
    }

    component QueryTabButton: TabButton {
        id: tabButton
        property string iconName
        readonly property bool current: TabBar.index === TabBar.tabBar.currentIndex
        font.family: Theme.fontFamily
        font.pixelSize: Theme.bodyMediumSize
        font.weight: Font.DemiBold
        Accessible.selectable: true
        Accessible.selected: current
        Accessible.onPressAction: TabBar.tabBar.setCurrentIndex(TabBar.index)
        background: Item {
            implicitHeight: 48
            Rectangle {
                anchors.fill: parent
                color: Theme.onSurfaceVariant
                opacity: tabButton.down ? 0.12 : tabButton.hovered ? 0.08 : 0
            }
            FocusRing {
                control: tabButton
                shapeRadius: Theme.radiusSmall + 3
                inset: true
            }
        }
        contentItem: Item {
            implicitWidth: children[0].implicitWidth
            implicitHeight: children[0].implicitHeight
            Row {
            anchors.centerIn: parent
            spacing: 8
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: tabButton.iconName
                size: 20
                color: tabButton.current ? Theme.primary : Theme.onSurfaceVariant
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: tabButton.text
                font: tabButton.font
                color: tabButton.current ? Theme.primary : Theme.onSurfaceVariant
            }
            }
        }
    }

    Component {
        id: batchPage
        BatchPage {}
    }
}
