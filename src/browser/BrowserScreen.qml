pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtWebEngine
import Zemvista.Theme
import Zemvista.Services
import Zemvista.Files
import Zemvista.Browser
import Zemvista.Account

// Browser mode: the land registry's own web application in a web view. Every download the
// page starts is caught and handed to the controller, which fetches, repairs and saves it.
// The app bar gives the way back to native query mode, back, forward, reload, and the group
// both modes share (theme, account, the menu with "Ana sayfa" and "Hakkında");
// a thin bar shows page-load progress and the status strip what browser mode is doing.
Page {
    id: screen
    objectName: "browserScreen"

    signal switchToNative()
    signal aboutRequested(Item returnFocusTo)

    readonly property alias controller: controller
    readonly property alias webView: webView

    // Owned by the screen, so a sheet still open when the screen goes goes with it.
    function showRepairSheet(savedDownload, sheet) {
        (repairSheet.createObject(screen, {
            parent: screen.Overlay.overlay,
            download: savedDownload,
            sheet: sheet
        }) as RepairResultSheet).open();
    }

    function openDevTools() {
        if (!devTools)
            devTools = devToolsComponent.createObject(null, { inspectedView: webView });
        else
            devTools.requestActivate();
    }

    property var devTools: null

    background: Rectangle { color: Theme.surface }

    Component.onDestruction: {
        if (devTools)
            devTools.destroy();
    }

    BrowserController {
        id: controller
        profile: BrowserProfile
        fileOutput: FileOutput
        presenter: ResultPresenter
        onSnackBarRequested: (text) => snackBar.show(text)
        onRepairSheetRequested: (savedDownload, sheet) => screen.showRepairSheet(savedDownload, sheet)
    }

    header: Column {
        AppBar {
            width: parent.width
            LogoMark { size: 34 }
            Column {
                Layout.fillWidth: true
                visible: screen.width >= 520
                clip: true
                spacing: 1
                Label {
                    objectName: "appBarTitle"
                    text: "Zemvista"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.titleMediumSize + 1
                    font.weight: Font.Bold
                    color: Theme.onSurface
                }
                Label {
                    text: "TKGM • DXF düzeltici"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodySmallSize
                    color: Theme.onSurfaceVariant
                    elide: Text.ElideRight
                    width: parent.width
                }
            }
            ModeButton {
                objectName: "switchToNativeButton"
                iconName: "view_agenda"
                label: "Native sorgu"
                toolTipText: "Native sorgu moduna geç"
                showLabel: screen.width >= 760
                onClicked: screen.switchToNative()
            }
            BarButton {
                objectName: "backButton"
                iconName: "arrow_back"
                mirrorIcon: true
                toolTipText: "Geri"
                enabled: controller.canGoBack
                onClicked: controller.goBack()
            }
            BarButton {
                objectName: "forwardButton"
                iconName: "arrow_forward"
                mirrorIcon: true
                toolTipText: "İleri"
                enabled: controller.canGoForward
                onClicked: controller.goForward()
            }
            BarButton {
                objectName: "reloadButton"
                iconName: "refresh"
                toolTipText: "Yenile"
                onClicked: controller.reload()
            }
            AppBarActions {
                id: barActions
                menuEntries: [
                    MenuEntry {
                        objectName: "homeMenuItem"
                        text: "Ana sayfa"
                        iconName: "home"
                        onTriggered: controller.goHome()
                    }
                ]
                onAboutRequested: (returnFocusTo) => screen.aboutRequested(returnFocusTo)
            }
        }
        Rectangle { width: parent.width; height: 1; color: Theme.outlineVariant }
    }

    WebEngineView {
        id: webView
        objectName: "webView"
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: statusStrip.top }
        profile: BrowserProfile.profile
        backgroundColor: Theme.surface

        // The settings browser mode runs the web application with; the rest are the engine's.
        settings.javascriptEnabled: true
        settings.javascriptCanOpenWindows: true
        settings.localStorageEnabled: true
        settings.playbackRequiresUserGesture: false
        settings.localContentCanAccessFileUrls: false
        settings.localContentCanAccessRemoteUrls: false

        Component.onCompleted: controller.attachView(webView)
        onJavaScriptConsoleMessage: (level, message) => controller.logConsoleMessage(level, message)
        onNewWindowRequested: (request) => {
            const window = pageWindow.createObject(screen);
            controller.carryNewWindow(window, window.view);
            request.openIn(window.view);
        }
    }

    Connections {
        target: BrowserProfile.profile
        function onDownloadRequested(download) {
            controller.takeOverDownload(download);
        }
    }

    ProgressBar {
        objectName: "loadProgressBar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 3
        from: 0
        to: 1
        value: controller.progress
        visible: controller.progress > 0 && controller.progress < 1
        Material.accent: Theme.primary
        Accessible.name: "Sayfa yükleniyor"
    }

    StatusStrip {
        id: statusStrip
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        kind: controller.status.kind
        message: controller.status.message
        host: BrowserProfile.webHost
    }

    Shortcut {
        sequences: ["F12", "Ctrl+Shift+I"]
        onActivated: screen.openDevTools()
    }
    Shortcut {
        // Qt 6.4's qmllint cannot resolve QtQuick's StandardKey enumeration (here and below).
        sequences: [StandardKey.Refresh] // qmllint disable unqualified
        onActivated: controller.reload()
    }
    Shortcut {
        sequences: ["Alt+Left"]
        enabled: controller.canGoBack
        onActivated: controller.goBack()
    }
    Shortcut {
        sequences: ["Alt+Right"]
        enabled: controller.canGoForward
        onActivated: controller.goForward()
    }
    Shortcut {
        sequences: [StandardKey.ZoomIn, "Ctrl+="] // qmllint disable unqualified
        onActivated: webView.zoomFactor = Math.min(5, webView.zoomFactor + 0.1)
    }
    Shortcut {
        sequences: [StandardKey.ZoomOut] // qmllint disable unqualified
        onActivated: webView.zoomFactor = Math.max(0.25, webView.zoomFactor - 0.1)
    }
    Shortcut {
        sequences: ["Ctrl+0"]
        onActivated: webView.zoomFactor = 1
    }

    Component {
        id: pageWindow
        PageWindow {}
    }

    Component {
        id: devToolsComponent
        DevToolsWindow {
            onDismissed: screen.devTools = null
        }
    }

    Component {
        id: repairSheet
        RepairResultSheet {
            id: resultSheet
            property int sheet
            onClosed: {
                controller.finishRepairSheet(resultSheet.sheet);
                resultSheet.destroy();
            }
        }
    }

    SnackBar {
        id: snackBar
        objectName: "snackBar"
    }

    // An app-bar button whose arrow turns round in right-to-left layouts.
    component BarButton: IconButton {
        id: barButton
        property bool mirrorIcon: false
        contentItem.transform: Scale {
            origin.x: barButton.contentItem.width / 2
            xScale: barButton.mirrorIcon && barButton.mirrored ? -1 : 1
        }
    }
}
