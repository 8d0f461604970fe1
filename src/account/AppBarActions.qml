import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zemvista.Theme

// The right-hand end of both modes' app bars: the theme, the account tile with its menu
// (sign-out, password), and the overflow menu with the screen's own entries above "Hakkında".
// Built once here, so that both bars offer the same things in the same places.
RowLayout {
    id: group
    objectName: "appBarActions"

    // The screen's entries of the overflow menu (MenuEntry items), placed above "Hakkında".
    property list<Item> menuEntries
    readonly property alias overflowMenu: menu

    // returnFocusTo: where the keyboard focus goes once the dialog has closed.
    signal aboutRequested(Item returnFocusTo)

    spacing: 0

    // The screen's entries go above the separator, which shows only when there are some.
    Component.onCompleted: {
        for (let i = 0; i < menuEntries.length; ++i)
            menu.insertItem(i, menuEntries[i]);
    }

    ThemeMenuButton {}
    AccountMenuButton {}
    IconButton {
        id: overflowButton
        objectName: "overflowMenuButton"
        iconName: "more_vert"
        toolTipText: "Menü"
        toolTipAllowed: !menu.visible
        Accessible.role: Accessible.ButtonMenu
        onClicked: menu.open()

        Menu {
            id: menu
            objectName: "overflowMenu"
            y: overflowButton.height
            x: overflowButton.width - width
            width: 280
            topPadding: 8
            bottomPadding: 8
            Material.background: Theme.surfaceContainer
            Material.elevation: 3

            MenuSeparator {
                visible: group.menuEntries.length > 0
                height: visible ? implicitHeight : 0
                contentItem: Rectangle {
                    implicitHeight: 1
                    color: Theme.outlineVariant
                }
            }
            MenuEntry {
                objectName: "aboutMenuItem"
                text: "Hakkında"
                iconName: "info_outline"
                onTriggered: group.aboutRequested(overflowButton)
            }
        }
    }
}
