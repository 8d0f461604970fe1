import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zemvista.Theme

// A tab's heading with its explanatory line.
ColumnLayout {
    property string title
    property string subtitle

    Layout.fillWidth: true
    Layout.bottomMargin: 4
    spacing: 4

    Label {
        Layout.fillWidth: true
        text: parent.title
        font.family: Theme.fontFamily
        font.pixelSize: Theme.titleLargeSize
        font.weight: Font.Bold
        color: Theme.onSurface
        wrapMode: Text.Wrap
    }
    Label {
        Layout.fillWidth: true
        text: parent.subtitle
        font.family: Theme.fontFamily
        font.pixelSize: Theme.bodyMediumSize
        color: Theme.onSurfaceVariant
        wrapMode: Text.Wrap
        lineHeight: 1.2
    }
}
