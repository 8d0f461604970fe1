import QtQuick
import QtQuick.Controls
import Zemvista.Theme

// The theme choice: follow the system, or always light or dark. A menu of its own
// (ThemeMenuButton opens it) or, dropped into another menu, its submenu "Tema". The choice
// takes effect at once, and the program remembers it between runs.
Menu {
    id: menu
    objectName: "themeMenu"
    title: "Tema"

    ThemeChoice { text: "Sistem"; mode: "system"; ButtonGroup.group: choices }
    ThemeChoice { text: "Açık"; mode: "light"; ButtonGroup.group: choices }
    ThemeChoice { text: "Koyu"; mode: "dark"; ButtonGroup.group: choices }

    // Each choice joins the group where it is made, in the scope that declares the group.
    ButtonGroup { id: choices }

    component ThemeChoice: MenuItem {
        id: choice
        property string mode

        objectName: "themeChoice:" + mode
        checkable: true
        checked: Theme.mode === mode
        font.family: Theme.fontFamily
        onTriggered: Theme.mode = choice.mode
        Accessible.onPressAction: choice.triggered()
        // One of three: a check mark on the current choice rather than check boxes.
        indicator: Icon {
            x: choice.leftPadding
            anchors.verticalCenter: parent.verticalCenter
            name: "check"
            size: 20
            color: Theme.primary
            visible: choice.checked
        }
        leftPadding: 16
        contentItem: Text {
            leftPadding: 32
            text: choice.text
            font: choice.font
            color: Theme.onSurface
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
    }
}
