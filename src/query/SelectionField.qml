pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zemvista.Theme
import Zemvista.Query

// One level of a hierarchy: shows the current choice and opens the picker sheet. It never
// changes `value` itself; a choice is only reported through `selected`.
AbstractButton {
    id: field

    property string label
    property string iconName
    property var value
    property UnitListLoader loader: null

    signal selected(var item)

    readonly property bool hasValue: value !== undefined && value !== null
    property bool picking: false
    readonly property alias canOpen: logic.canOpen

    function openPicker() {
        // Assistive technology can press a field behind an open sheet.
        if (field.picking)
            return;
        const request = logic.requestForOpening();
        if (!request)
            return;
        field.picking = true;
        // Owned by the field, shown over the whole window.
        const sheet = pickerSheet.createObject(field, {
            parent: field.Overlay.overlay,
            title: field.label,
            request: request,
            selectedId: field.hasValue ? field.value.id : undefined
        });
        sheet.open();
    }

    // "Tekrar dene" in the picker: the kept request is dropped and the list asked for again.
    function retryPicker(sheet) {
        const request = logic.retryRequest();
        if (request)
            sheet.request = request;
    }

    function pickerClosed(sheet) {
        field.picking = false;
        const chosen = sheet.chosenItem;
        sheet.destroy();
        field.forceActiveFocus();
        if (chosen !== undefined)
            field.selected(chosen);
    }

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    opacity: enabled ? 1 : 0.5
    padding: 12
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(64, implicitContentHeight + topPadding + bottomPadding)
    // Read as "İL, button, Seçiniz…": the level, then its current choice.
    Accessible.name: label
    Accessible.description: field.hasValue ? field.value.name : "Seçiniz…"
    Accessible.onPressAction: if (field.visible) field.openPicker()

    onClicked: openPicker()
    Keys.onReturnPressed: openPicker()
    Keys.onEnterPressed: openPicker()

    SelectionFieldController {
        id: logic
        loader: field.loader
        enabled: field.enabled
    }

    Component {
        id: pickerSheet
        UnitPickerSheet {
            id: sheet
            onClosed: field.pickerClosed(sheet)
            onRetryRequested: field.retryPicker(sheet)
        }
    }

    background: Rectangle {
        radius: Theme.radiusMedium
        color: field.hovered && field.canOpen ? Theme.surfaceContainer : Theme.surfaceContainerLowest
        border.width: 1
        border.color: Theme.outlineVariant

        FocusRing {
            control: field
            shapeRadius: parent.radius
        }
    }

    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            Layout.alignment: Qt.AlignVCenter
            radius: 10
            color: Theme.primaryContainer
            Icon {
                anchors.centerIn: parent
                name: field.iconName
                size: 22
                color: Theme.onPrimaryContainer
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: field.label
                font.family: Theme.fontFamily
                font.pixelSize: Theme.labelSmallSize
                font.weight: Font.DemiBold
                font.letterSpacing: 0.5
                color: Theme.onSurfaceVariant
                elide: Text.ElideRight
            }
            Label {
                objectName: "valueText"
                Layout.fillWidth: true
                text: field.hasValue ? field.value.name : "Seçiniz…"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodyLargeSize
                font.weight: field.hasValue ? Font.Medium : Font.Normal
                color: field.hasValue ? Theme.onSurface : Theme.outline
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Icon {
            Layout.alignment: Qt.AlignVCenter
            name: "unfold_more"
            size: 22
            color: Theme.onSurfaceVariant
        }
    }
}
