import QtQuick
import Korvanta

// A rounded shape filled with the palette's accent gradient from its
// top-left corner to its bottom-right one. A rectangle's own gradient runs
// only across or down; a gradient across with the same gradient down laid
// over it at half strength gives exactly the diagonal, without a shader.
Item {
    id: root

    property real radius: 0
    readonly property color first: Theme.accentGradient.first ?? Theme.accent
    readonly property color second: Theme.accentGradient.second ?? Theme.accent

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: root.first }
            GradientStop { position: 1; color: root.second }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        opacity: 0.5
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: root.first }
            GradientStop { position: 1; color: root.second }
        }
    }
}
