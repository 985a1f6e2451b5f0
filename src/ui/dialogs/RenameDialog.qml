import QtQuick
import Korvanta

// The rename dialog of a card: one field holding the reminder's text, with
// the keyboard in it from the start. Save and Enter ask to store what the
// field holds.
CardDialog {
    id: root

    /// The text the field starts with.
    property string text

    signal edited(string text)

    readonly property real fieldWidth: 380

    contentItem: DialogTextField {
        id: field
        objectName: "renameField"
        implicitWidth: Math.min(root.fieldWidth, root.parent ? root.parent.width - 2 * (root.windowMargin + root.innerPadding) : root.fieldWidth)
        text: root.text
        font.pixelSize: 15
        onTextEdited: root.edited(field.text)
        onAccepted: root.saveRequested()
    }

    onOpened: {
        field.forceActiveFocus()
        field.cursorPosition = field.length
    }
}
