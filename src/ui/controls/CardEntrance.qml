import QtQuick
import Korvanta

// How a card arrives, once, when it is created. A card that was just made
// by the user (fresh) grows into place with a slight overshoot; any other
// card fades in while sliding up a little from below its place.
//
// Once it is not growing, the content is drawn from a picture of itself
// that is redrawn only when the content changes. A list builds cards as it
// scrolls, so most cards on screen are mid-entrance while it scrolls; drawn
// directly, each would blend its shadows, surface and glyphs again in every
// frame, which a software rasteriser pays for per pixel. From the picture,
// a frame blends one quad per card. The fade then applies to the card as a
// whole, as one would fade a printed card.
Item {
    id: root

    default property alias content: content.data
    property bool fresh: false
    /// Where the content draws beyond its own bounds (its shadows and
    /// glows): rects in its own coordinates, which the picture covers.
    property var inkAreas: []
    /// False while something above scales the card: a scaled picture would
    /// blur or drop rows of pixels where the content itself stays sharp.
    property bool pictureAllowed: true
    /// The content is drawn from its picture.
    readonly property bool fromPicture: picture.layer.enabled

    readonly property int freshDuration: 380
    readonly property int arrivalDuration: 320
    readonly property real freshStartScale: 0.94
    readonly property real slideShare: 0.04

    // The content's own size; content that fills the container needs the
    // container sized from outside.
    implicitWidth: content.children.length > 0 ? content.children[0].width : 0
    implicitHeight: content.children.length > 0 ? content.children[0].height : 0

    // Decided once at creation: a later change of the flag must not replay
    // or skip an entrance that is already under way.
    Component.onCompleted: {
        if (root.fresh)
            grow.start()
        else
            arrive.start()
    }

    Item {
        id: body
        objectName: "entranceBody"
        width: root.width
        height: root.height
        transformOrigin: Item.Center
        // Hidden until the entrance starts, so the first frame is not whole.
        opacity: 0

        property real slide: 0
        transform: Translate { y: body.slide * root.height }

        // A layer is drawn over its own item's area, so the picture's item
        // reaches as far as the shadows do, with the content in its middle.
        Item {
            id: picture
            // The content's bounds and its ink, out to whole pixels: a
            // picture stretched by a fraction of a pixel would double or
            // drop a row of it.
            readonly property rect area: {
                let left = 0, top = 0, right = root.width, bottom = root.height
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
            x: picture.area.x
            y: picture.area.y
            width: picture.area.width
            height: picture.area.height
            // A growing card is scaled; and only at a whole pixel ratio
            // does every pixel of the picture land on exactly one of the
            // screen's.
            layer.enabled: root.pictureAllowed && !root.fresh && Number.isInteger(Screen.devicePixelRatio)

            Item {
                id: content
                x: -picture.area.x
                y: -picture.area.y
                width: root.width
                height: root.height
            }
        }
    }

    NumberAnimation {
        id: grow
        target: body
        property: "scale"
        from: root.freshStartScale
        to: 1
        duration: root.freshDuration
        easing.type: Easing.OutBack
        onStarted: body.opacity = 1
    }

    ParallelAnimation {
        id: arrive
        NumberAnimation {
            target: body
            property: "opacity"
            from: 0
            to: 1
            duration: root.arrivalDuration
            easing.type: Easing.BezierSpline
            easing.bezierCurve: MotionCurves.easeOutSpline
        }
        NumberAnimation {
            target: body
            property: "slide"
            from: root.slideShare
            to: 0
            duration: root.arrivalDuration
            easing.type: Easing.OutCubic
        }
    }
}
