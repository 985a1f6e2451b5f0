import QtQuick
import QtQuick.Controls.Basic
import Korvanta

// The text field of a card dialog: a muted fill with a thin outline that
// turns to the accent colour, a little wider, while the field has focus.
TextField {
    id: root

    /// Shown while the field is empty, in its own (smaller) size and free
    /// to be longer than the field: it is cut with an ellipsis.
    property string hint
    property real hintPixelSize: 13

    readonly property real focusedBorderWidth: 1.6

    color: Theme.textPrimary
    placeholderTextColor: Theme.textSecondary
    selectionColor: Qt.alpha(Theme.accent, 0.25)
    cursorDelegate: TextCursor {}
    selectedTextColor: Theme.textPrimary
    font.family: Theme.fontFamily
    leftPadding: 12
    rightPadding: 12
    topPadding: 10
    bottomPadding: 10
    selectByMouse: true
    EnterKey.type: Qt.EnterKeyDone

    background: Rectangle {
        radius: Theme.radiusSmall
        color: Theme.surfaceMuted
        border.color: root.activeFocus ? Theme.accent : Theme.border
        border.width: root.activeFocus ? root.focusedBorderWidth : Theme.borderWidth
    }

    Text {
        objectName: "fieldHint"
        x: root.leftPadding
        width: root.width - root.leftPadding - root.rightPadding
        height: root.height
        verticalAlignment: Text.AlignVCenter
        visible: root.length === 0 && root.preeditText === ""
        text: root.hint
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: root.hintPixelSize
        elide: Text.ElideRight
    }
}
