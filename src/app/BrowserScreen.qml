import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zemvista.Theme

// Browser mode's screen: its app bar and the way back to native query mode.
Page {
    id: screen
    objectName: "browserScreen"

    signal switchToNative()

    background: Rectangle { color: Theme.surface }

    header: Column {
        AppBar {
            width: parent.width
            LogoMark { size: 34 }
            Column {
                Layout.fillWidth: true
                spacing: 1
                Label {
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
                }
            }
            IconButton {
                objectName: "switchToNativeButton"
                iconName: "view_agenda"
                toolTipText: "Native sorgu moduna geç"
                onClicked: screen.switchToNative()
            }
        }
        Rectangle { width: parent.width; height: 1; color: Theme.outlineVariant }
    }
}
