import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Korvanta

// The card on which a date or time picker opens over the reschedule dialog.
// A tap outside closes it without a choice; Escape is the picker's own key
// (the popup answering it too would close the dialog beneath as well).
Popup {
    id: root

    /// What a reader calls the picker.
    property string spokenName

    readonly property real windowMargin: 16
    readonly property int enterDuration: 160

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnPressOutside
    margins: root.windowMargin
    padding: 14

    background: Rectangle {
        color: Theme.surface
        radius: Theme.radiusLarge
        border.color: Theme.border
        border.width: Theme.borderWidth
    }

    T.Overlay.modal: Rectangle {
        color: Qt.alpha("black", 0.12)
    }

    readonly property PopupAccessible reader: PopupAccessible {
        popup: root
        name: root.spokenName
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: root.enterDuration; easing.type: Easing.OutCubic }
    }
}
