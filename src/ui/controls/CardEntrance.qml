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

    default property alias content: picture.content
    property bool fresh: false
    /// Where the content draws beyond its own bounds (its shadows and
    /// glows): rects in its own coordinates, which the picture covers.
    property var inkAreas: []
    /// False while something above scales the card: a scaled picture would
    /// blur or drop rows of pixels where the content itself stays sharp.
    property bool pictureAllowed: true
    /// The content is drawn from its picture.
    readonly property bool fromPicture: picture.fromPicture

    readonly property int freshDuration: 380
    readonly property int arrivalDuration: 320
    readonly property real freshStartScale: 0.94
    readonly property real slideShare: 0.04

    // The content's own size; content that fills the container needs the
    // container sized from outside.
    implicitWidth: picture.contentItem.children.length > 0 ? picture.contentItem.children[0].width : 0
    implicitHeight: picture.contentItem.children.length > 0 ? picture.contentItem.children[0].height : 0

    // Decided once at creation: a later change of the flag must not replay
    // or skip an entrance that is already under way.
    Component.onCompleted: root.restart()

    /// Plays the entrance again, as for a card just made (a list reusing
    /// its card for another reminder).
    function restart(): void {
        grow.stop()
        arrive.stop()
        body.scale = 1
        body.slide = 0
        body.opacity = 0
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

        Picture {
            id: picture
            width: root.width
            height: root.height
            inkAreas: root.inkAreas
            // A growing card is scaled.
            allowed: root.pictureAllowed && !root.fresh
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
