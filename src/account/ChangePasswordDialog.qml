import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Zemvista.Theme
import Zemvista.Query

// "Şifremi değiştir" from the account menu: the change form in a dialog that closes once the
// backend has taken the new password. The session stays; the user's other sessions end.
Dialog {
    id: dialog
    objectName: "changePasswordDialog"

    signal passwordChanged()

    readonly property PasswordChangeForm form: contentItem as PasswordChangeForm

    parent: Overlay.overlay
    anchors.centerIn: parent
    // A set width: the style's implicit width, taken from the wrapped texts inside, loops.
    implicitWidth: 460
    width: Math.min(implicitWidth, parent.width - 32)
    modal: true
    focus: true
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.4) }
    padding: 24
    topPadding: 16
    title: "Şifremi değiştir"
    background: Rectangle {
        radius: Theme.radiusExtraLarge
        color: Theme.dark ? Theme.surfaceContainerHigh : Theme.surfaceContainerLowest
        border.width: 1
        border.color: Theme.outlineVariant
    }

    header: Label {
        text: dialog.title
        padding: 24
        bottomPadding: 0
        font.family: Theme.fontFamily
        font.pixelSize: 22
        font.weight: Font.DemiBold
        color: Theme.onSurface
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    contentItem: PasswordChangeForm {
        onDone: {
            dialog.close();
            dialog.passwordChanged();
        }
    }

    footer: DialogButtonBox {
        Material.background: "transparent"
        alignment: Qt.AlignRight
        padding: 24
        topPadding: 0
        spacing: 8
        ActionButton {
            objectName: "cancelPasswordChangeButton"
            variant: "text"
            text: "Vazgeç"
            enabled: !dialog.form.controller.busy
            onClicked: dialog.close()
        }
        ActionButton {
            objectName: "submitPasswordChangeButton"
            text: "Şifreyi değiştir"
            busy: dialog.form.controller.busy
            enabled: !dialog.form.controller.busy
            onClicked: dialog.form.controller.submit()
        }
    }

    onAboutToShow: dialog.form.controller.reset()
    onOpened: dialog.form.focusFirstField()

    // A popup is no item: its name goes on the item that stands for it.
    Binding {
        target: dialog.contentItem ? dialog.contentItem.parent : null
        property: "Accessible.name"
        value: dialog.title
    }
}
