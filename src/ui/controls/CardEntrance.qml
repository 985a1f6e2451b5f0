import QtQuick
import Korvanta

// How a card arrives, once, when it is created. A card that was just made
// by the user (fresh) grows into place with a slight overshoot; any other
// card fades in while sliding up a little from below its place.
Item {
    id: root

    default property alias content: body.data
    property bool fresh: false

    readonly property int freshDuration: 380
    readonly property int arrivalDuration: 320
    readonly property real freshStartScale: 0.94
    readonly property real slideShare: 0.04

    // The content's own size; content that fills the container needs the
    // container sized from outside.
    implicitWidth: body.children.length > 0 ? body.children[0].width : 0
    implicitHeight: body.children.length > 0 ? body.children[0].height : 0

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
        width: root.width
        height: root.height
        transformOrigin: Item.Center
        // Hidden until the entrance starts, so the first frame is not whole.
        opacity: 0

        property real slide: 0
        transform: Translate { y: body.slide * root.height }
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
