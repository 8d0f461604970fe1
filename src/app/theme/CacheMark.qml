import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zemvista.Theme

// "Önbellekten · 05.03.2025 14:07" with a clock icon: the answer shown is one the answer cache
// kept, because the land registry refused for its daily limit or could not be reached.
// Shown only when there is a text.
RowLayout {
    id: mark

    property string text
    property color color: Theme.onSurfaceVariant

    visible: text.length > 0
    spacing: 6

    Icon {
        name: "history"
        size: 18
        color: mark.color
    }
    Label {
        Layout.fillWidth: true
        text: mark.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.bodySmallSize + 1
        font.weight: Font.Medium
        color: mark.color
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: mark.text
        Accessible.description: "TKGM yanıt vermediği için kayıtlı yanıt gösteriliyor"
    }
}
