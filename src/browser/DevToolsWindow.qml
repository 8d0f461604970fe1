import QtQuick
import QtQuick.Window
import QtWebEngine

// The developer tools of the browser screen's page, in a window of the program. There is
// no remote debugging port: that would let any program on the computer drive the page.
Window {
    id: window
    objectName: "devToolsWindow"

    // Set once, at creation; the tools attach when their own view is complete.
    property var inspectedView: null

    title: "Zemvista — Geliştirici araçları"
    width: 1000
    height: 700
    visible: true

    WebEngineView {
        id: tools
        objectName: "devToolsView"
        anchors.fill: parent
        // The tools run in the inspected page's profile.
        profile: window.inspectedView ? window.inspectedView.profile : null
        Component.onCompleted: tools.inspectedView = window.inspectedView
        // The tools' own close control.
        onWindowCloseRequested: window.close()
    }

    // Closed by the user: the tools let go of the page and the window goes.
    signal dismissed()

    onVisibleChanged: {
        if (window.visible)
            return;
        tools.inspectedView = null;
        window.dismissed();
        window.destroy();
    }
}
