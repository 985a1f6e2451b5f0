import QtQuick
import QtQuick.Controls.Basic
import Korvanta

// The card on which a date or time picker opens over the reschedule dialog.
// Escape and a tap outside close it without a choice.
Popup {
    id: root

    readonly property real windowMargin: 16
    readonly property int enterDuration: 160

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    margins: root.windowMargin
    padding: 14

    background: Rectangle {
        color: Theme.surface
        radius: Theme.radiusLarge
        border.color: Theme.border
        border.width: Theme.borderWidth
    }

    Overlay.modal: Rectangle {
        color: Qt.alpha("black", 0.12)
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: root.enterDuration; easing.type: Easing.OutCubic }
    }
}
