import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zemvista.Theme
import Zemvista.Services
import Zemvista.Account

// Before anything else, a user whose password an administrator set (a reset in the panel, or
// the installation's initial one) chooses their own: the change form on a card, with the way
// out. On success the sign-in gate shows the home shell.
FocusScope {
    id: screen
    objectName: "passwordChangeScreen"

    readonly property int margin: width < 480 ? 16 : 32

    Component.onCompleted: form.focusFirstField()

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.height + 2 * screen.margin)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Rectangle {
            id: card
            objectName: "passwordChangeCard"
            readonly property int padding: width < 360 ? 20 : 28
            width: Math.min(440, scroller.width - 2 * screen.margin)
            height: content.implicitHeight + 2 * padding
            x: Math.round((scroller.width - width) / 2)
            y: Math.max(screen.margin, Math.round((scroller.height - height) / 3))
            radius: Theme.radiusExtraLarge
            color: Theme.dark ? Theme.surfaceContainerLow : Theme.surfaceContainerLowest
            border.width: 1
            border.color: Theme.outlineVariant

            ColumnLayout {
                id: content
                x: card.padding
                y: card.padding
                width: card.width - 2 * card.padding
                spacing: 0

                RowLayout {
                    spacing: 14
                    LogoMark { size: 40 }
                    Label {
                        Layout.fillWidth: true
                        text: SessionController.user.displayName
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodyLargeSize
                        font.weight: Font.DemiBold
                        color: Theme.onSurface
                        elide: Text.ElideRight
                    }
                }
                Label {
                    Layout.topMargin: 20
                    Layout.fillWidth: true
                    text: "Yeni şifrenizi belirleyin"
                    font.family: Theme.fontFamily
                    font.pixelSize: 24
                    font.weight: Font.DemiBold
                    color: Theme.onSurface
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Label {
                    objectName: "passwordChangeReason"
                    Layout.topMargin: 6
                    Layout.bottomMargin: 16
                    Layout.fillWidth: true
                    text: "Bu şifre bir yönetici tarafından verildi. Devam etmeden önce yalnızca sizin bildiğiniz bir şifre belirleyin."
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodyMediumSize
                    color: Theme.onSurfaceVariant
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                PasswordChangeForm {
                    id: form
                    Layout.fillWidth: true
                }

                GradientButton {
                    objectName: "submitPasswordChangeButton"
                    Layout.topMargin: 20
                    Layout.fillWidth: true
                    text: "Şifreyi değiştir"
                    busy: form.controller.busy
                    onClicked: form.controller.submit()
                }
                Button {
                    id: signOutButton
                    objectName: "passwordChangeSignOutButton"
                    Layout.topMargin: 8
                    Layout.alignment: Qt.AlignHCenter
                    text: "Oturumu kapat"
                    flat: true
                    enabled: !form.controller.busy
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodyMediumSize
                    font.weight: Font.DemiBold
                    Material.foreground: Theme.primary
                    Accessible.name: text
                    Accessible.onPressAction: if (enabled) SessionController.signOut()
                    onClicked: SessionController.signOut()
                    background: Item {
                        implicitHeight: 40
                        Rectangle {
                            anchors.fill: parent
                            radius: height / 2
                            color: Theme.primary
                            opacity: signOutButton.down ? 0.12 : signOutButton.hovered ? 0.08 : 0
                        }
                        FocusRing {
                            control: signOutButton
                            shapeRadius: parent.height / 2
                        }
                    }
                }
            }
        }
    }
}
