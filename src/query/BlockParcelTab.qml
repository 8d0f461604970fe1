import QtQuick
import QtQuick.Controls
import Zemvista.Theme

Item {
    objectName: "blockParcelTab"

    Label {
        anchors.centerIn: parent
        text: "Ada / Parsel ile sorgu"
        font.family: Theme.fontFamily
        color: Theme.onSurface
    }
}
