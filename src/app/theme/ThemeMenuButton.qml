import QtQuick
import Zemvista.Theme

// The app bar's button that opens the theme choice.
IconButton {
    id: button
    objectName: "themeMenuButton"

    iconName: "brightness_medium"
    toolTipText: "Tema"
    toolTipAllowed: !menu.visible
    onClicked: menu.open()

    ThemeMenu {
        id: menu
        y: button.height
    }
}
