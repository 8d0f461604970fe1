import QtQuick
import QtQuick.Controls
import Zemvista.Services
import Zemvista.Browser

// The screen of the window's mode, behind the sign-in gate. Switching mode swaps the component,
// which discards the screen that is left. The mode lives on the window, which outlives the gate.
Loader {
    id: switcher
    objectName: "modeSwitcher"

    readonly property AppWindow appWindow: ApplicationWindow.window as AppWindow

    sourceComponent: switcher.appWindow && switcher.appWindow.browserMode ? browserScreen
                                                                          : nativeQueryScreen
    onLoaded: {
        if ((switcher.item as NativeQueryScreen) && switcher.appWindow
            && switcher.appWindow.prepareBrowserMode)
            BrowserProfile.prepareSoon();
    }

    Component {
        id: nativeQueryScreen
        NativeQueryScreen {}
    }
    Component {
        id: browserScreen
        BrowserScreen {}
    }

    Connections {
        target: switcher.item as NativeQueryScreen
        function onSwitchToBrowser() {
            switcher.appWindow.browserMode = true;
        }
        function onAboutRequested(returnFocusTo) {
            switcher.appWindow.aboutDialogRequested(returnFocusTo);
        }
    }
    Connections {
        target: switcher.item as BrowserScreen
        function onSwitchToNative() {
            switcher.appWindow.browserMode = false;
        }
        function onAboutRequested(returnFocusTo) {
            switcher.appWindow.aboutDialogRequested(returnFocusTo);
        }
    }
}
