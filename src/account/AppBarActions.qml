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

    Component.onCompleted: {
        for (let i = 0; i < menuEntries.length; ++i)
            menu.insertItem(i, menuEntries[i]);
        if (menuEntries.length > 0)
            menu.insertItem(menuEntries.length, separator.createObject(menu));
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

            MenuEntry {
                objectName: "aboutMenuItem"
                text: "Hakkında"
                iconName: "info_outline"
                onTriggered: group.aboutRequested(overflowButton)
            }
        }
    }

    Component {
        id: separator
        MenuSeparator {
            contentItem: Rectangle {
                implicitHeight: 1
                color: Theme.outlineVariant
            }
        }
    }
}
