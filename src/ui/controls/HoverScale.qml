import QtQuick
import Korvanta

// Hover feedback: the content grows slightly about its centre while the
// mouse pointer is over it.
Item {
    id: root

    default property alias content: body.data
    property real hoverScale: 1.006
    readonly property bool hovered: hover.hovered
    /// No hover feedback while set (a list that scrolls under a still
    /// pointer would otherwise grow and shrink every card passing by).
    property bool paused: false
    /// The content is drawn at another scale than its own (hovered, or
    /// on its way back).
    readonly property bool scaled: body.scale !== 1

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
        enabled: !root.paused
    }
}
