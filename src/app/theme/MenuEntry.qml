import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zemvista.Theme

// A row of an app-bar menu: icon, text and, when given, a short detail at the right end
// (a size, a count). Its accessible name carries the detail too.
MenuItem {
    id: entry

    property string iconName
    property string detail

    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodyMediumSize
    leftPadding: 16
    rightPadding: 16
    Accessible.role: Accessible.MenuItem
    Accessible.name: detail.length > 0 ? text + ", " + detail : text
    Accessible.onPressAction: if (entry.enabled) entry.triggered()
    contentItem: RowLayout {
        spacing: 14
        Icon {
            name: entry.iconName
            size: 22
            color: Theme.onSurfaceVariant
        }
        Label {
            Layout.fillWidth: true
            text: entry.text
            font: entry.font
            color: Theme.onSurface
            elide: Text.ElideRight
        }
        Label {
            visible: entry.detail.length > 0
            text: entry.detail
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySmallSize
            color: Theme.onSurfaceVariant
        }
    }
    // The keyboard's place in the menu, with the same ring as every other control.
    background: Item {
        implicitHeight: 44
        Rectangle {
            anchors.fill: parent
            color: Theme.onSurface
            opacity: entry.down ? 0.12 : entry.highlighted || entry.hovered ? 0.08 : 0
        }
        FocusRing {
            control: entry
            inset: true
        }
    }
}
