import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zemvista.Theme
import Zemvista.Services
import Zemvista.Batch

// The app bar's menu of what is not a query: "Toplu İndirme", which opens the batch page, and
// "Önbelleği temizle" with the answer cache's size on disk. Each entry is a MenuItem of its
// own, so that it can move into another menu as it is.
IconButton {
    id: button
    objectName: "appMenuButton"

    signal cacheCleared()

    iconName: "more_vert"
    toolTipText: "Diğer"
    toolTipAllowed: !menu.visible
    onClicked: menu.open()

    Menu {
        id: menu
        objectName: "appMenu"
        y: button.height
        x: button.width - width
        width: 280
        topPadding: 8
        bottomPadding: 8
        Material.background: Theme.surfaceContainer
        Material.elevation: 3

        AppMenuItem {
            objectName: "batchMenuItem"
            text: "Toplu İndirme"
            iconName: "playlist_add_check"
            onTriggered: {
                const stack = ApplicationWindow.window ? ApplicationWindow.window.pageStack : null;
                if (stack)
                    stack.push(batchPage);
            }
        }
        AppMenuItem {
            objectName: "clearCacheMenuItem"
            text: "Önbelleği temizle"
            detail: AnswerCache.sizeText
            iconName: "delete_sweep"
            onTriggered: {
                AnswerCache.clear();
                button.cacheCleared();
            }
        }
    }

    Component {
        id: batchPage
        BatchPage {}
    }

    component AppMenuItem: MenuItem {
        id: item
        property string iconName
        property string detail

        font.family: Theme.fontFamily
        font.pixelSize: Theme.bodyMediumSize
        leftPadding: 16
        rightPadding: 16
        Accessible.name: detail.length > 0 ? text + ", " + detail : text
        Accessible.onPressAction: item.triggered()
        contentItem: RowLayout {
            spacing: 14
            Icon {
                name: item.iconName
                size: 22
                color: Theme.onSurfaceVariant
            }
            Label {
                Layout.fillWidth: true
                text: item.text
                font: item.font
                color: Theme.onSurface
                elide: Text.ElideRight
            }
            Label {
                visible: item.detail.length > 0
                text: item.detail
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySmallSize
                color: Theme.onSurfaceVariant
            }
        }
    }
}
