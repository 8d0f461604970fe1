import QtQuick
import QtQuick.Controls
import Zemvista.Theme

Item {
    id: tab
    objectName: "addressTab"
    signal goToParcelTab()

    Label {
        anchors.centerIn: parent
        text: "Adres bilgileri (MAKS)"
        font.family: Theme.fontFamily
        color: Theme.onSurface
    }
}
