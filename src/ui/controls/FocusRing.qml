import QtQuick
import Korvanta

// The keyboard's place on screen: an accent outline just outside the
// control that has the focus. Declare it inside the control; pointer
// presses give our controls no focus, so it shows for the keyboard only.
Rectangle {
    id: root

    /// The control whose focus it shows; its parent unless set.
    property Item control: root.parent
    property real gap: 2
    /// Whether the keyboard is what moved the focus here: a menu opened
    /// with a click focuses its current row without showing a ring.
    property bool keyboard: true

    anchors.fill: parent
    anchors.margins: -root.gap
    radius: root.control ? Math.min(root.control.width, root.control.height) / 2 + root.gap : 0
    color: "transparent"
    border.color: Theme.accent
    border.width: 2
    visible: root.keyboard && root.control !== null && root.control.activeFocus
    Accessible.ignored: true
}
