import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Zemvista.Theme
import Zemvista.Account
import Zemvista.Files

// The root of the user interface: the window, its theme, and the sign-in gate in front of
// the mode switcher. `browserMode` lives in memory only, so every run starts in native query
// mode; the root outlives the gate, so signing out and in again does not change it.
AppWindow {
    id: root

    pageStack: stack
    onAboutDialogRequested: (returnFocusTo) => root.openAboutDialogFrom(returnFocusTo)

    function openAboutDialog(icon) {
        aboutDialog.icon = icon;
        aboutDialog.open();
        return aboutDialog;
    }

    // From an app bar's menu: once the dialog has closed, the keyboard is back on the control
    // that opened it, marked.
    function openAboutDialogFrom(control) {
        aboutDialog.returnFocusTo = control;
        return openAboutDialog(aboutLogo);
    }

    title: "Zemvista"
    width: 1280
    height: 800
    minimumWidth: 400
    minimumHeight: 480
    visible: true
    color: Theme.surface

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.onSurface
    font.family: Theme.fontFamily
    // Material 3 writes button and tab labels in sentence case.
    font.capitalization: Font.MixedCase

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: signInGate
    }

    Component {
        id: signInGate
        Gate {}
    }
    component Gate: SignInGate {
        home: modeSwitcher
        Component {
            id: modeSwitcher
            ModeSwitcher {}
        }
    }
    Component {
        id: aboutLogo
        LogoMark { size: 64 }
    }

    AboutDialog {
        id: aboutDialog
    }

    // The outcome of a download whose screen has gone, shown on whichever screen is current.
    Connections {
        target: ResultPresenter
        function onSheetRequested(savedDownload) {
            (outcomeSheet.createObject(root, {
                parent: root.Overlay.overlay,
                download: savedDownload
            }) as RepairResultSheet).open();
        }
        function onMessageRequested(text) {
            outcomeSnackBar.show(text);
        }
    }
    Component {
        id: outcomeSheet
        RepairResultSheet {
            id: sheet
            onClosed: sheet.destroy()
        }
    }
    SnackBar {
        id: outcomeSnackBar
        objectName: "outcomeSnackBar"
    }

    Shortcut {
        // Qt 6.4's qmllint cannot resolve QtQuick's StandardKey enumeration.
        sequences: [StandardKey.Back, "Escape", "Alt+Left"] // qmllint disable unqualified
        enabled: stack.depth > 1
        onActivated: stack.pop()
    }
}
