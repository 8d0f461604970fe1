import QtQuick
import Zemvista.Services
import Zemvista.Account

// Stands in front of the home shell: the login screen while nobody is signed in, the form for
// a new password while the signed-in user must choose one first, the home otherwise. Each
// switch discards the screen that is left, with all its state, so a sign-out ends on a fresh
// login screen and a sign-in on a fresh home.
Loader {
    id: gate
    objectName: "signInGate"

    required property Component home

    focus: true
    sourceComponent: !SessionController.signedIn ? loginScreen
                     : SessionController.mustChangePassword ? passwordChange
                     : home

    Component {
        id: loginScreen
        LoginScreen {}
    }
    Component {
        id: passwordChange
        PasswordChangeScreen {}
    }
}
