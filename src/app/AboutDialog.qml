import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zemvista.App
import Zemvista.Theme
import Zemvista.Query

// The about dialog: icon and name, version, what the program does, and the
// two standard buttons, in Turkish like Qt's own dialogs. The icon is given by whoever
// opens it.
Dialog {
    id: dialog
    objectName: "aboutDialog"

    property Component icon
    property Item returnFocusTo

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(460, parent.width - 48)
    modal: true
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.4) }
    padding: 24
    topPadding: 24
    Material.background: Theme.surface

    background: Rectangle {
        radius: Theme.radiusExtraLarge
        color: Theme.surface
    }
    header: null

    contentItem: ColumnLayout {
        spacing: 16
        RowLayout {
            spacing: 16
            Loader { sourceComponent: dialog.icon }
            ColumnLayout {
                spacing: 2
                Label {
                    text: "Zemvista"
                    font.family: Theme.fontFamily
                    font.pixelSize: 22
                    font.weight: Font.DemiBold
                    color: Theme.onSurface
                }
                Label {
                    objectName: "aboutVersion"
                    text: "1.0.0"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodyMediumSize
                    color: Theme.onSurfaceVariant
                }
            }
        }
        Label {
            Layout.fillWidth: true
            objectName: "aboutDescription"
            text: "TKGM Zemvista sisteminden indirilen DXF dosyalarını görüntülenebilir hale getirir.\n\nNaN değerlerini düzeltir, coğrafi koordinatları metrik sisteme projekte eder ve görünüm sınırlarını yeniden hesaplar."
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodyMediumSize
            lineHeight: 1.3
            color: Theme.onSurface
        }
    }

    footer: DialogButtonBox {
        Material.background: "transparent"
        alignment: Qt.AlignRight
        padding: 16
        spacing: 4
        ActionButton {
            id: licensesButton
            objectName: "viewLicensesButton"
            variant: "text"
            text: "Lisansları göster"
            onClicked: licensePage.open()
        }
        ActionButton {
            objectName: "closeAboutButton"
            variant: "text"
            text: "Kapat"
            onClicked: dialog.close()
        }
    }

    LicensePage {
        id: licensePage
        onClosed: {
            if (!dialog.visible)
                return;
            licensesButton.forceActiveFocus(Qt.TabFocusReason);
            licensesButton.focusReason = Qt.TabFocusReason;
        }
    }

    // The keyboard starts on the first button and, once the dialog has gone, is back where it
    // was, each marked by its focus ring.
    onOpened: licensesButton.forceActiveFocus(Qt.TabFocusReason)
    onClosed: {
        if (returnFocusTo && returnFocusTo.visible) {
            returnFocusTo.forceActiveFocus(Qt.TabFocusReason);
            // The closing popup may have handed the focus back already, unmarked.
            returnFocusTo.focusReason = Qt.TabFocusReason;
        }
        returnFocusTo = null;
    }

    // A popup is no item: its name goes on the item that stands for it.
    Binding {
        target: dialog.contentItem ? dialog.contentItem.parent : null
        property: "Accessible.name"
        value: "Zemvista"
    }
}
