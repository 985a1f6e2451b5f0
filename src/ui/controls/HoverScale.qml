import QtQuick
import Korvanta

// Hover feedback: the content grows slightly about its centre while the
// mouse pointer is over it.
Item {
    id: root

    default property alias content: body.data
    property real hoverScale: 1.006
    readonly property bool hovered: hover.hovered

    readonly property int hoverDuration: 160

    // The content's own size; content that fills the container needs the
    // container sized from outside.
    implicitWidth: body.children.length > 0 ? body.children[0].width : 0
    implicitHeight: body.children.length > 0 ? body.children[0].height : 0

    Item {
        id: body
        anchors.fill: parent
        transformOrigin: Item.Center
        scale: hover.hovered ? root.hoverScale : 1

        Behavior on scale {
            NumberAnimation {
                duration: root.hoverDuration
                easing.type: Easing.BezierSpline
                easing.bezierCurve: MotionCurves.easeOutSpline
            }
        }
    }

    HoverHandler {
        id: hover
    }
}
