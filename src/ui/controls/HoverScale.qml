import QtQuick
import Korvanta

// Hover feedback: the content grows slightly about its centre while the
// mouse pointer is over it. Whoever watches the pointer says so through
// `hovered`: a list watches once for all its cards, so that no card adds
// hover handling of its own to every move of the list.
Item {
    id: root

    default property alias content: body.data
    property real hoverScale: 1.006
    /// The pointer is over the content.
    property bool hovered: false
    /// The content is drawn at another scale than its own (hovered, or
    /// on its way back).
    readonly property bool scaled: body.scale !== 1

    readonly property int hoverDuration: 160

    // The content's own size; content that fills the container needs the
    // container sized from outside.
    implicitWidth: body.children.length > 0 ? body.children[0].width : 0
    implicitHeight: body.children.length > 0 ? body.children[0].height : 0

    Component.onCompleted: root.restart()
    onHoveredChanged: {
        motion.stop()
        motion.to = root.hovered ? root.hoverScale : 1
        motion.start()
    }

    /// Stands at the scale `hovered` asks for, without motion, as if just
    /// made (a list reusing its card for another reminder).
    function restart(): void {
        motion.stop()
        body.scale = root.hovered ? root.hoverScale : 1
    }

    Item {
        id: body
        anchors.fill: parent
        transformOrigin: Item.Center
    }

    NumberAnimation {
        id: motion
        target: body
        property: "scale"
        duration: root.hoverDuration
        easing.type: Easing.BezierSpline
        easing.bezierCurve: MotionCurves.easeOutSpline
    }
}
