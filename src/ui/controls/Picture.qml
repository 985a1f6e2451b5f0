import QtQuick
import Korvanta

// Draws its content from a picture of itself that is redrawn only when the
// content changes. The window is drawn whole in every frame, and a software
// rasteriser pays per pixel for every shadow, glyph and rounded edge it
// blends again; from the picture, a frame blends one quad instead.
//
// The picture covers the content's bounds, grown by `margin` on every side,
// and every rect of `inkAreas`, out to whole pixels. Whatever the content
// draws beyond that is cut off, so name every shadow and glow there.
//
// A picture is only as sharp as its place: it must rest on whole pixels and
// must not be scaled from outside, or it blurs, doubles or drops rows of
// pixels where the content drawn directly stays sharp. Turn it off with
// `allowed` while that is not so (a move or a resize under way).
//
// Text belongs on an opaque surface inside the picture: over transparent
// pixels of the picture it loses the subpixel antialiasing it has when drawn
// directly on the window.
Item {
    id: root

    default property alias content: content.data
    /// Where the content draws beyond its own bounds (its shadows and
    /// glows): rects in its own coordinates.
    property var inkAreas: []
    /// How far beyond its bounds the content draws on every side, besides
    /// `inkAreas` (a focus ring just outside a control at its edge).
    property real margin: 0
    property bool allowed: true
    /// The content is drawn from its picture.
    readonly property bool fromPicture: picture.layer.enabled
    /// The item that holds the content, as large as this one.
    readonly property Item contentItem: content

    /// `areas` of an item at (`x`, `y`) in the content, in the content's
    /// coordinates: the ink of a shadow placed beside others.
    function shifted(areas: var, x: real, y: real): var {
        return areas.map(area => Qt.rect(x + area.x, y + area.y, area.width, area.height))
    }

    Item {
        id: picture
        objectName: "picture"
        // The content's bounds and its ink, out to whole pixels: a picture
        // stretched by a fraction of a pixel would double or drop a row.
        readonly property rect area: {
            let left = -root.margin, top = -root.margin
            let right = root.width + root.margin, bottom = root.height + root.margin
            for (const ink of root.inkAreas) {
                if (ink.width <= 0 || ink.height <= 0)
                    continue
                left = Math.min(left, ink.x)
                top = Math.min(top, ink.y)
                right = Math.max(right, ink.x + ink.width)
                bottom = Math.max(bottom, ink.y + ink.height)
            }
            left = Math.floor(left)
            top = Math.floor(top)
            return Qt.rect(left, top, Math.ceil(right) - left, Math.ceil(bottom) - top)
        }
        // A layer is drawn over its own item's area, so this item reaches
        // as far as the ink does, with the content in its middle.
        x: picture.area.x
        y: picture.area.y
        width: picture.area.width
        height: picture.area.height
        // Only at a whole pixel ratio does every pixel of the picture land
        // on exactly one of the screen's.
        layer.enabled: root.allowed && Number.isInteger(Screen.devicePixelRatio)

        Item {
            id: content
            x: -picture.area.x
            y: -picture.area.y
            width: root.width
            height: root.height
        }
    }

    PictureFrameFilter {
        item: picture
    }
}
