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

    width: Math.min(root.fieldWidth + root.leftPadding + root.rightPadding,
                    (root.parent ? root.parent.width : root.fieldWidth) - 2 * root.windowMargin)

    contentItem: DialogTextField {
        id: field
        objectName: "renameField"
        text: root.text
        font.pixelSize: 15
        Accessible.name: root.heading
        onTextEdited: root.edited(field.text)
        onAccepted: root.saveRequested()
    }

    onOpened: {
        field.forceActiveFocus()
        field.cursorPosition = field.length
    }
}
