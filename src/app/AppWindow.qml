import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T

// The program's window as the screens inside it see it: the mode, which lives in memory only
// and outlives the sign-in gate, the page stack and the about dialog. AppRoot is the one.
ApplicationWindow {
    property bool browserMode: false
    // Whether the web engine starts ahead, half a second after the native screen has come.
    property bool prepareBrowserMode: false
    property T.StackView pageStack

    // From an app bar's menu; the keyboard goes back to `returnFocusTo` once it has closed.
    signal aboutDialogRequested(Item returnFocusTo)
}
