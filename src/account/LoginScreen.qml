import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zemvista.Theme
import Zemvista.Services
import Zemvista.Account

// The login screen: one card on an animated backdrop, with the user name and password,
// "Beni hatırla", the forgotten-password help and the sign-in button. It never navigates:
// on success the sign-in gate replaces it.
FocusScope {
    id: screen
    objectName: "loginScreen"

    readonly property alias controller: controller
    readonly property int margin: width < 480 ? 16 : 32

    function openForgotPassword() {
        forgotPassword.open();
    }

    LoginController {
        id: controller
        session: SessionController
        // A remembered name arriving before anything was typed: the password is next.
        onUsernameChanged: {
            if (usernameField.activeFocus && !usernameField.edited && password.length === 0)
                passwordField.forceActiveFocus();
        }
    }
    Component.onCompleted: {
        usernameField.forceActiveFocus();
        controller.loadRememberedUsername();
    }

    LoginBackdrop {
        id: backdrop
        objectName: "loginBackdrop"
        anchors.fill: parent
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
            objectName: "loginCard"
            width: Math.min(420, scroller.width - 2 * screen.margin)
            height: content.implicitHeight + 2 * padding
            x: Math.round((scroller.width - width) / 2)
            y: Math.round((scroller.contentHeight - height) / 2)
            readonly property int padding: width < 360 ? 20 : 28
            radius: Theme.radiusExtraLarge
            color: Theme.dark ? Qt.alpha(Theme.surfaceContainerLow, 0.92) : Qt.alpha(Theme.surfaceContainerLowest, 0.94)
            border.width: 1
            border.color: Qt.alpha(Theme.outlineVariant, Theme.dark ? 0.6 : 0.8)

            ColumnLayout {
                id: content
                x: card.padding
                y: card.padding
                width: card.width - 2 * card.padding
                spacing: 0

                RowLayout {
                    spacing: 14
                    LogoMark { size: 48 }
                    ColumnLayout {
                        spacing: 2
                        Label {
                            text: "Zemvista"
                            font.family: Theme.fontFamily
                            font.pixelSize: 22
                            font.weight: Font.Bold
                            color: Theme.onSurface
                        }
                        Label {
                            text: "TKGM • DXF düzeltici"
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodySmallSize
                            color: Theme.onSurfaceVariant
                        }
                    }
                }

                Label {
                    Layout.topMargin: 28
                    Layout.fillWidth: true
                    text: "Hoş geldiniz"
                    font.family: Theme.fontFamily
                    font.pixelSize: 26
                    font.weight: Font.DemiBold
                    color: Theme.onSurface
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                }
                Label {
                    Layout.topMargin: 6
                    Layout.fillWidth: true
                    text: "Devam etmek için hesabınıza giriş yapın."
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodyMediumSize
                    color: Theme.onSurfaceVariant
                    wrapMode: Text.Wrap
                }

                LoginField {
                    id: usernameField
                    objectName: "usernameField"
                    Layout.topMargin: 24
                    Layout.fillWidth: true
                    focus: true
                    label: "Kullanıcı adı"
                    iconName: "person_outline"
                    errorText: controller.usernameError
                    // Whether the user has typed here (a remembered name is not typing).
                    property bool edited: false
                    text: controller.username
                    onTextEdited: edited = true
                    onTextChanged: controller.username = text
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    Keys.onReturnPressed: passwordField.forceActiveFocus()
                    Keys.onEnterPressed: passwordField.forceActiveFocus()
                }

                LoginField {
                    id: passwordField
                    objectName: "passwordField"
                    Layout.topMargin: 14
                    Layout.fillWidth: true
                    label: "Şifre"
                    iconName: "lock_outline"
                    errorText: controller.passwordError
                    echoMode: controller.obscurePassword ? TextInput.Password : TextInput.Normal
                    passwordCharacter: "•"
                    text: controller.password
                    onTextChanged: controller.password = text
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                    Accessible.passwordEdit: controller.obscurePassword
                    AccessibleState.passwordFieldName: label
                    Keys.onReturnPressed: controller.submitLogin()
                    Keys.onEnterPressed: controller.submitLogin()

                    IconButton {
                        id: visibilityButton
                        objectName: "passwordVisibilityButton"
                        iconName: controller.obscurePassword ? "visibility" : "visibility_off"
                        toolTipText: controller.obscurePassword ? "Şifreyi göster" : "Şifreyi gizle"
                        onClicked: controller.togglePasswordVisibility()
                    }
                }

                RowLayout {
                    Layout.topMargin: 8
                    Layout.fillWidth: true
                    spacing: 0
                    CheckBox {
                        id: rememberBox
                        objectName: "rememberCheckBox"
                        Layout.leftMargin: -6
                        text: "Beni hatırla"
                        checked: controller.remember
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodyMediumSize
                        Material.accent: Theme.primary
                        Accessible.name: text
                        Accessible.onPressAction: rememberBox.toggle()
                        onCheckedChanged: controller.remember = checked
                    }
                    Item { Layout.fillWidth: true }
                    Button {
                        id: forgotButton
                        objectName: "forgotPasswordButton"
                        text: "Şifremi unuttum"
                        flat: true
                        enabled: !controller.busy
                        Layout.rightMargin: -8
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodyMediumSize
                        font.weight: Font.DemiBold
                        Material.foreground: Theme.primary
                        Accessible.name: text
                        Accessible.onPressAction: if (enabled) screen.openForgotPassword()
                        onClicked: screen.openForgotPassword()
                    }
                }

                Rectangle {
                    id: errorBox
                    objectName: "loginErrorBox"
                    Layout.topMargin: 12
                    Layout.fillWidth: true
                    visible: controller.hasError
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
                            objectName: "loginErrorText"
                            Layout.fillWidth: true
                            text: controller.errorText
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodyMediumSize
                            color: Theme.onErrorContainer
                            wrapMode: Text.Wrap
                            lineHeight: 1.2
                        }
                    }
                }

                GradientButton {
                    objectName: "signInButton"
                    Layout.topMargin: 20
                    Layout.fillWidth: true
                    text: "Giriş yap"
                    busy: controller.busy
                    onClicked: controller.submitLogin()
                }

                Label {
                    Layout.topMargin: 20
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "v1.0.0 • Güvenli oturum • Yerel şifreli saklama"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.labelSmallSize
                    color: Theme.onSurfaceVariant
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    ForgotPasswordDialog {
        id: forgotPassword
        onClosed: if (screen.visible) forgotButton.forceActiveFocus()
    }
}
