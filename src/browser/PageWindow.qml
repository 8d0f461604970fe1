import QtQuick
import QtQuick.Window
import QtWebEngine
import Zemvista.Theme
import Zemvista.Services

// A window a page opened with a form, the form's method and body kept. Hidden until it shows
// a page (BrowserController::carryNewWindow decides); closed by its own close control or by
// the page.
Window {
    id: window
    objectName: "pageWindow"

    readonly property alias view: view

    title: view.title ? view.title + " — Zemvista" : "Zemvista"
    width: 1000
    height: 720
    visible: false
    color: Theme.surface

    WebEngineView {
        id: view
        objectName: "pageWindowView"
        anchors.fill: parent
        profile: BrowserProfile.profile
        backgroundColor: Theme.surface
        settings.javascriptEnabled: true
        settings.localStorageEnabled: true
        settings.localContentCanAccessFileUrls: false
        settings.localContentCanAccessRemoteUrls: false
        onWindowCloseRequested: window.close()
    }

    property bool shown: false
    onVisibleChanged: {
        if (window.visible)
            window.shown = true;
        else if (window.shown)
            window.destroy();
    }
}
