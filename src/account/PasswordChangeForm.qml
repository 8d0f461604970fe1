import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zemvista.Theme
import Zemvista.Services
import Zemvista.Account

// The current password and the new one twice, with the backend's rules above them and the
// refusal, when there is one, below. Enter moves to the next field and, in the last, asks for
// the change; whoever shows the form places its buttons.
ColumnLayout {
    id: form
    objectName: "passwordChangeForm"

    readonly property alias controller: controller
    signal done()

    function focusFirstField() {
        currentField.forceActiveFocus();
    }

    spacing: 0

    PasswordChangeController {
        id: controller
        session: SessionController
        onDone: form.done()
    }

    Label {
        objectName: "passwordRulesText"
        Layout.fillWidth: true
        text: SessionController.passwordRules.length > 0
              ? SessionController.passwordRules
              : "En az " + SessionController.passwordMinLength + " karakter."
        font.family: Theme.fontFamily
        font.pixelSize: Theme.bodyMediumSize
        color: Theme.onSurfaceVariant
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    PasswordField {
        id: currentField
        objectName: "currentPasswordField"
        Layout.topMargin: 16
        label: "Mevcut şifre"
        iconName: "lock_outline"
        errorText: controller.currentError
        text: controller.current
        onTextChanged: controller.current = text
        obscure: controller.obscure
        next: freshField

        IconButton {
            objectName: "changePasswordVisibilityButton"
            iconName: controller.obscure ? "visibility" : "visibility_off"
            toolTipText: controller.obscure ? "Şifreleri göster" : "Şifreleri gizle"
            onClicked: controller.obscure = !controller.obscure
        }
    }
    PasswordField {
        id: freshField
        objectName: "newPasswordField"
        Layout.topMargin: 12
        label: "Yeni şifre"
        iconName: "lock"
        errorText: controller.freshError
        text: controller.fresh
        onTextChanged: controller.fresh = text
        obscure: controller.obscure
        next: repeatField
    }
    PasswordField {
        id: repeatField
        objectName: "repeatPasswordField"
        Layout.topMargin: 12
        label: "Yeni şifre (tekrar)"
        iconName: "lock"
        errorText: controller.repeatError
        text: controller.repeat
        onTextChanged: controller.repeat = text
        obscure: controller.obscure
        onSubmitted: controller.submit()
    }

    Rectangle {
        objectName: "passwordChangeErrorBox"
        Layout.topMargin: 12
        Layout.fillWidth: true
        visible: controller.errorText.length > 0
        implicitHeight: errorRow.implicitHeight + 24
        radius: Theme.radiusMedium
        color: Theme.errorContainer
        Accessible.role: Accessible.AlertMessage
        Accessible.name: controller.errorText

        RowLayout {
            id: errorRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 10
            Icon {
                Layout.alignment: Qt.AlignTop
                name: "error_outline"
                size: 20
                color: Theme.error
            }
            Label {
                objectName: "passwordChangeErrorText"
                Layout.fillWidth: true
                text: controller.errorText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodyMediumSize
                color: Theme.onErrorContainer
                wrapMode: Text.Wrap
                Accessible.ignored: true
            }
        }
    }

    // A password field: Enter goes on to `next`, or in the last field asks for the change.
    component PasswordField: LoginField {
        id: field
        property Item next
        property bool obscure: true
        signal submitted()

        function confirm() {
            if (field.next)
                field.next.forceActiveFocus();
            else
                field.submitted();
        }

        Layout.fillWidth: true
        echoMode: obscure ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        Accessible.passwordEdit: obscure
        AccessibleState.passwordFieldName: label
        Keys.onReturnPressed: field.confirm()
        Keys.onEnterPressed: field.confirm()
    }
}
