import QtQuick
import Korvanta

// The layers of a palette elevation (Theme.shadowSoft or Theme.shadowRaised)
// drawn behind a rounded shape of the given size and radius. Place it under
// the element it lifts, with the same geometry.
Item {
    id: root

    required property var layers
    property real radius: 0

    Repeater {
        model: root.layers

        delegate: RoundedGlow {
            required property var modelData

            x: modelData.offsetX
            y: modelData.offsetY
            width: root.width
            height: root.height
            glowRadius: modelData.blur / 2
            spread: 0
            cornerRadius: root.radius + glowRadius
            color: modelData.color
        }
    }
}
