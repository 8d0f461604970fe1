import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Shapes
import Zemvista.Theme
import Zemvista.Services

// Who is signed in, in both modes' app bars: a tile with the user's initial that opens a menu
// with the account, "Şifremi değiştir" and "Oturumu kapat". Signing out asks nothing. The
// display name is the tooltip and, for a screen reader, the button's name.
IconButton {
    id: button
    objectName: "accountMenuButton"

    readonly property var user: SessionController.user

    toolTipText: user.displayName
    toolTipAllowed: !menu.visible
    Accessible.description: "Hesap menüsü"
    onClicked: menu.open()

    contentItem: Item {
        InitialTile {
            anchors.centerIn: parent
            size: 32
            initial: button.user.initial
        }
    }

    Menu {
        id: menu
        objectName: "accountMenu"
        y: button.height
        x: button.width - width
        width: Math.max(260, Math.min(340, header.implicitWidth + 32))
        topPadding: 8
        bottomPadding: 8
        Material.background: Theme.surfaceContainer
        Material.elevation: 3

        Item {
            id: header
            objectName: "accountMenuHeader"
            width: parent ? parent.width : 260
            implicitWidth: headerRow.implicitWidth
            implicitHeight: headerRow.implicitHeight + 20
            Accessible.role: Accessible.StaticText
            Accessible.name: button.user.displayName
            Accessible.description: button.user.email

            RowLayout {
                id: headerRow
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 14
                Rectangle {
                    width: 40
                    height: 40
                    radius: 20
                    color: Theme.primaryContainer
                    Label {
                        anchors.centerIn: parent
                        text: button.user.initial
                        font.family: Theme.fontFamily
                        font.pixelSize: 17
                        font.weight: Font.Bold
                        color: Theme.onPrimaryContainer
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: "accountMenuName"
                        Layout.fillWidth: true
                        text: button.user.displayName
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodyLargeSize
                        font.weight: Font.Bold
                        color: Theme.onSurface
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "accountMenuEmail"
                        Layout.fillWidth: true
                        // An empty line keeps the header's height without an address.
                        text: button.user.email.length > 0 ? button.user.email : " "
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodySmallSize
                        color: Theme.onSurfaceVariant
                        elide: Text.ElideRight
                    }
                }
            }
        }

        MenuSeparator {
            contentItem: Rectangle {
                implicitHeight: 1
                color: Theme.outlineVariant
            }
        }

        MenuEntry {
            objectName: "changePasswordMenuItem"
            text: "Şifremi değiştir"
            iconName: "password"
            onTriggered: changePassword.open()
        }
        MenuEntry {
            objectName: "logoutMenuItem"
            text: "Oturumu kapat"
            iconName: "logout"
            onTriggered: SessionController.signOut()
        }
    }

    ChangePasswordDialog {
        id: changePassword
        onPasswordChanged: snackBar.show("Şifreniz değiştirildi. Diğer oturumlarınız kapatıldı.")
        onClosed: {
            if (!button.visible)
                return;
            button.forceActiveFocus(Qt.TabFocusReason);
            // The closing popup may have handed the focus back already, unmarked.
            button.focusReason = Qt.TabFocusReason;
        }
    }

    SnackBar {
        id: snackBar
        objectName: "accountSnackBar"
    }

    // The tile: the logo mark's diagonal gradient, its stops kept readable behind the initial.
    component InitialTile: Item {
        id: tile
        property int size: 32
        property string initial
        readonly property real r: size * 0.28
        width: size
        height: size

        Shape {
            anchors.fill: parent
            layer.enabled: true
            layer.samples: 4
            ShapePath {
                strokeWidth: -1
                fillGradient: LinearGradient {
                    x1: 0; y1: 0
                    x2: tile.size; y2: tile.size
                    GradientStop { position: 0.0; color: Theme.gradientStart }
                    GradientStop { position: 1.0; color: Theme.gradientEnd }
                }
                startX: tile.r; startY: 0
                PathLine { x: tile.size - tile.r; y: 0 }
                PathArc { x: tile.size; y: tile.r; radiusX: tile.r; radiusY: tile.r }
                PathLine { x: tile.size; y: tile.size - tile.r }
                PathArc { x: tile.size - tile.r; y: tile.size; radiusX: tile.r; radiusY: tile.r }
                PathLine { x: tile.r; y: tile.size }
                PathArc { x: 0; y: tile.size - tile.r; radiusX: tile.r; radiusY: tile.r }
                PathLine { x: 0; y: tile.r }
                PathArc { x: tile.r; y: 0; radiusX: tile.r; radiusY: tile.r }
            }
        }
        Label {
            objectName: "accountInitial"
            anchors.centerIn: parent
            text: tile.initial
            font.family: Theme.fontFamily
            font.pixelSize: Math.round(tile.size * 0.5)
            font.weight: Font.Bold
            color: Theme.onGradient
        }
    }
}
