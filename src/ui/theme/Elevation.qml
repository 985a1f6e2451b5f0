import QtQuick
import Korvanta

// The layers of a palette elevation (Theme.shadowSoft or Theme.shadowRaised)
// drawn behind a rounded shape of the given size and radius. Place it under
// the element it lifts, with the same geometry.
Item {
    id: root

    required property var layers
    property real radius: 0
    /// The element it lifts is opaque: the shadows beneath it are not drawn.
    property bool opaqueAbove: false
    /// Where the shadows draw, as rects in its own coordinates.
    readonly property var inkAreas: {
        const areas = []
        for (let i = 0; i < glows.count; ++i) {
            const glow = glows.itemAt(i)
            if (!glow)
                continue
            // Read once: the glow samples itself to answer.
            const painted = glow.paintedRect
            areas.push(Qt.rect(glow.x + painted.x, glow.y + painted.y, painted.width, painted.height))
        }
        return areas
    }

    Repeater {
        id: glows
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
            // The lifted shape in this layer's coordinates, less what its
            // rounded corners leave open (a rect inset by 0.3 of the radius
            // lies inside the rounded one), less a pixel of antialiasing.
            occludedRect: {
                if (!root.opaqueAbove)
                    return Qt.rect(0, 0, 0, 0)
                const inset = 0.3 * root.radius + 1
                return Qt.rect(-x + inset, -y + inset, root.width - 2 * inset, root.height - 2 * inset)
            }
        }
    }
}
