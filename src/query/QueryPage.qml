import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zemvista.Theme

// The scrolling body of a query tab or page: one column, centred and no wider than the
// theme's content width. The item with the keyboard focus is scrolled into view.
Flickable {
    id: page

    default property alias content: column.data
    property int padding: Theme.pagePadding + 4
    // Room kept free at the bottom, under something floating there (a snack bar), so that the
    // end of the page can scroll up above it.
    property real bottomClearance: 0

    function reveal(item) {
        let ancestor = item;
        while (ancestor && ancestor !== column)
            ancestor = ancestor.parent;
        if (!ancestor)
            return;
        const top = item.mapToItem(page.contentItem, 0, 0).y - 12;
        const bottom = top + item.height + 24;
        const visibleHeight = page.height - page.bottomClearance;
        if (top < page.contentY)
            page.contentY = Math.max(0, top);
        else if (bottom > page.contentY + visibleHeight)
            page.contentY = Math.min(page.contentHeight - page.height, bottom - visibleHeight);
    }

    contentWidth: width
    contentHeight: column.implicitHeight + 2 * padding + bottomClearance
    onBottomClearanceChanged: returnToBounds()
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    ColumnLayout {
        id: column
        x: Math.round((page.width - width) / 2)
        y: page.padding
        width: Math.min(page.width - 2 * page.padding, Theme.contentMaxWidth)
        spacing: 12
    }

    Connections {
        target: page.Window.window
        function onActiveFocusItemChanged() {
            page.reveal(page.Window.activeFocusItem);
        }
    }
}
