import QtQuick
import Korvanta

// Press feedback: the content shrinks about its centre while a pointer is
// held down on it and springs back when the pointer is released or the
// press is cancelled, wherever the pointer is by then. The press is only
// watched (a passive grab), so taps inside still reach their own handlers.
Item {
    id: root

    default property alias content: body.data
    property real pressedScale: 0.94
    readonly property bool pressed: watcher.active

    readonly property int pressDuration: 90
    readonly property int releaseDuration: 260

    // The content's own size; content that fills the container needs the
    // container sized from outside.
    implicitWidth: body.children.length > 0 ? body.children[0].width : 0
    implicitHeight: body.children.length > 0 ? body.children[0].height : 0

    onPressedChanged: {
        motion.stop()
        motion.to = root.pressed ? root.pressedScale : 1
        motion.duration = root.pressed ? root.pressDuration : root.releaseDuration
        motion.easing.type = root.pressed ? Easing.BezierSpline : Easing.OutBack
        motion.start()
    }

    Item {
        id: body
        anchors.fill: parent
        transformOrigin: Item.Center
    }

    // Laid over the content: a handler on the container itself would not
    // see presses that a mouse area inside accepts. A point handler only
    // takes a passive grab, so it follows the point until release or
    // cancel, wherever it goes, and the press still reaches the content.
    Item {
        anchors.fill: parent

        PointHandler {
            id: watcher
        }
    }

    NumberAnimation {
        id: motion
        target: body
        property: "scale"
        easing.bezierCurve: MotionCurves.easeOutSpline
    }
}
