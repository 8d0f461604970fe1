import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Zemvista.Theme

// What to do about a forgotten password; changes nothing.
Dialog {
    id: dialog
    objectName: "forgotPasswordDialog"

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(440, parent.width - 48)
    modal: true
    focus: true
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.4) }
    padding: 24
    topPadding: 20
    background: Rectangle {
        radius: Theme.radiusExtraLarge
        color: Theme.dark ? Theme.surfaceContainerHigh : Theme.surfaceContainerLowest
        border.width: 1
        border.color: Theme.outlineVariant
    }
    title: "Şifremi unuttum"

    header: Label {
        text: dialog.title
        padding: 24
        bottomPadding: 0
        font.family: Theme.fontFamily
        font.pixelSize: 22
        font.weight: Font.DemiBold
        color: Theme.onSurface
        Accessible.role: Accessible.Heading
    }

    contentItem: Label {
        objectName: "forgotPasswordText"
        text: "Şifrenizi sıfırlamak için yönetici (admin) ile iletişime geçin. Kurulumdan sonra ilk kullanılabilir yönetici hesabı “admin / kumru” bilgileriyle giriş yapabilir; şifreyi admin panelinden değiştirmeniz önerilir."
        wrapMode: Text.Wrap
        font.family: Theme.fontFamily
        font.pixelSize: Theme.bodyMediumSize
        lineHeight: 1.3
        color: Theme.onSurfaceVariant
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    footer: DialogButtonBox {
        Material.background: "transparent"
        alignment: Qt.AlignRight
        padding: 24
        topPadding: 0
        Button {
            id: okButton
            objectName: "forgotPasswordOkButton"
            text: "Tamam"
            focus: true
            leftPadding: 24
            rightPadding: 24
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodyMediumSize
            font.weight: Font.DemiBold
            Accessible.onPressAction: dialog.close()
            onClicked: dialog.close()
            background: Rectangle {
                implicitWidth: 88
                implicitHeight: 40
                radius: height / 2
                color: Theme.primary
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: Theme.filledStateLayer
                    opacity: okButton.down ? 0.16 : okButton.visualFocus || okButton.hovered ? 0.10 : 0
                }
                FocusRing {
                    control: okButton
                    shapeRadius: parent.height / 2
                }
            }
            contentItem: Label {
                text: okButton.text
                font: okButton.font
                color: Theme.onPrimary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    // The keyboard starts on the button, marked as every keyboard focus is.
    onOpened: okButton.forceActiveFocus(Qt.TabFocusReason)
}
