import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zemvista.Theme

// A tinted, rounded panel with an icon and a text: "error", "info" or "neutral".
Rectangle {
    id: panel

    property string tone: "neutral"
    property string iconName
    property string text

    readonly property color contentColour: tone === "error" ? Theme.onErrorContainer
                                           : tone === "info" ? Theme.onSecondaryContainer
                                           : Theme.onSurfaceVariant

    implicitHeight: row.implicitHeight + 28
    radius: Theme.radiusMedium
    color: tone === "error" ? Theme.errorContainer
           : tone === "info" ? Theme.secondaryContainer
           : Theme.surfaceContainer
    border.width: tone === "neutral" ? 1 : 0
    border.color: Theme.outlineVariant

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 14
        anchors.rightMargin: 16
        spacing: 12
        Icon {
            Layout.alignment: Qt.AlignTop
            name: panel.iconName
            size: 22
            color: panel.tone === "error" ? Theme.error : panel.contentColour
        }
        Label {
            id: label
            Layout.fillWidth: true
            // "ada/parsel" and "il/ilçe" stay whole at the end of a line: no break after a
            // slash between two letters.
            text: panel.text.replace(/(\S)\/(?=[^\s\/])/g, "$1/\u2060")
            Accessible.name: panel.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodyMediumSize
            color: panel.contentColour
            wrapMode: Text.Wrap
            lineHeight: 1.25
        }
    }
}
