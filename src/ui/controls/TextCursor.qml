import QtQuick
import Korvanta

// The caret of every text field: a thin bar in the accent colour that
// blinks at the desktop's rate and stands still for a moment after each
// move, as a caret does. Set as a field's `cursorDelegate`.
Rectangle {
    id: root

    readonly property Item field: root.parent
    readonly property int halfPeriod: Math.max(0, Qt.styleHints.cursorFlashTime / 2)

    width: 1.5
    color: Theme.accent
    visible: root.field !== null && root.field.activeFocus && !root.field.readOnly
             && root.field.selectionStart === root.field.selectionEnd

    Connections {
        target: root.field
        function onCursorPositionChanged(): void {
            root.opacity = 1
            blink.restart()
        }
    }

    Timer {
        id: blink
        interval: root.halfPeriod
        running: root.visible && root.halfPeriod > 0
        repeat: true
        onTriggered: root.opacity = root.opacity > 0 ? 0 : 1
        onRunningChanged: root.opacity = 1
    }
}
