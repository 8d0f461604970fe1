import QtQuick
import QtQuick.Window
import QtWebEngine

// The developer tools of the browser screen's page, in a window of the program. There is
// no remote debugging port: that would let any program on the computer drive the page.
Window {
    id: window
    objectName: "devToolsWindow"

    property alias inspectedView: tools.inspectedView

    title: "Zemvista — Geliştirici araçları"
    width: 1000
    height: 700
    visible: true

    WebEngineView {
        id: tools
        anchors.fill: parent
    }

    onClosing: window.destroy()
}
