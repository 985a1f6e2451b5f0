import QtQuick
import Korvanta

// Pops its content in once, when created: it fades in while growing from
// slightly smaller, with a small overshoot.
Item {
    id: root

    default property alias content: body.data
    /// The pop's progress, 0 to 1 with an overshoot past 1 on the way.
    readonly property alias value: body.value

    readonly property int popDuration: 420
    readonly property real startScale: 0.92

    // The content's own size; content that fills the container needs the
    // container sized from outside.
    implicitWidth: body.children.length > 0 ? body.children[0].width : 0
    implicitHeight: body.children.length > 0 ? body.children[0].height : 0

    Item {
        id: body
        anchors.fill: parent
        transformOrigin: Item.Center

        property real value: 0

        // The overshoot would push opacity past 1.
        opacity: Math.max(0, Math.min(1, body.value))
        scale: root.startScale + (1 - root.startScale) * body.value
    }

    NumberAnimation {
        target: body
        property: "value"
        from: 0
        to: 1
        duration: root.popDuration
        easing.type: Easing.OutBack
        running: true
    }
}
