import QtQuick
import Korvanta

// A burst of rays around a point of success. It plays once, when it is
// created; create a new one to play it again.
Item {
    id: root

    property color color: Theme.success
    property real size: 20
    readonly property alias progress: painter.progress

    readonly property int burstDuration: 650

    implicitWidth: root.size
    implicitHeight: root.size

    BurstPainter {
        id: painter
        anchors.centerIn: parent
        width: Math.min(root.width, root.height) * painter.overdraw
        height: width
        color: root.color
    }

    NumberAnimation {
        target: painter
        property: "progress"
        from: 0
        to: 1
        duration: root.burstDuration
        easing.type: Easing.OutCubic
        running: true
    }
}
