import QtQuick
import Zemvista.Theme
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A flat app bar on the surface colour: no elevation, also when content scrolls under it.
ToolBar {
    id: bar
    default property alias content: row.data

    Material.elevation: 0
    Material.background: Theme.surface
    Material.foreground: Theme.onSurface
    implicitHeight: 60
    leftPadding: 12
    rightPadding: 8

    RowLayout {
        id: row
        anchors.fill: parent
        // Narrow windows keep every control and give up space between them.
        spacing: bar.width < 560 ? 4 : 12
    }
}
