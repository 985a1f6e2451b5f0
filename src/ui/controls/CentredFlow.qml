import QtQuick

// Lays its children out left to right in rows, starting a new row where the
// next child does not fit, and centres every row: chips that read as a
// group rather than a column. A child wider than the whole width gets a row
// of its own.
Item {
    id: root

    property real spacing: 8

    implicitHeight: layout.contentHeight

    function relayout(): void {
        const items = []
        for (let i = 0; i < root.children.length; ++i) {
            const child = root.children[i]
            if (child.visible && !(child instanceof Repeater))
                items.push(child)
        }
        let rowStart = 0
        let y = 0
        while (rowStart < items.length) {
            let rowWidth = items[rowStart].width
            let rowEnd = rowStart + 1
            while (rowEnd < items.length && rowWidth + root.spacing + items[rowEnd].width <= root.width) {
                rowWidth += root.spacing + items[rowEnd].width
                ++rowEnd
            }
            let x = Math.max(0, (root.width - rowWidth) / 2)
            let rowHeight = 0
            for (let i = rowStart; i < rowEnd; ++i) {
                items[i].x = x
                items[i].y = y
                x += items[i].width + root.spacing
                rowHeight = Math.max(rowHeight, items[i].height)
            }
            y += rowHeight + root.spacing
            rowStart = rowEnd
        }
        layout.contentHeight = Math.max(0, y - root.spacing)
    }

    // Children come and go with their Repeater and change size as their
    // text is laid out: one relayout per turn of the event loop is enough.
    function scheduleRelayout(): void {
        // A child may still report a change while the flow is taken down.
        if (root)
            Qt.callLater(root.relayout)
    }

    onWidthChanged: root.scheduleRelayout()
    onSpacingChanged: root.scheduleRelayout()
    onChildrenChanged: {
        for (let i = 0; i < root.children.length; ++i) {
            const child = root.children[i]
            if (child instanceof Repeater || layout.watched.indexOf(child) >= 0)
                continue
            layout.watched.push(child)
            child.widthChanged.connect(root.scheduleRelayout)
            child.heightChanged.connect(root.scheduleRelayout)
            child.visibleChanged.connect(root.scheduleRelayout)
        }
        root.scheduleRelayout()
    }

    QtObject {
        id: layout
        property real contentHeight: 0
        property var watched: []
    }
}
