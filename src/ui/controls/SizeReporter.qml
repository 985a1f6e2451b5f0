import QtQuick
import Korvanta

// Reports its size (that of its content) once a frame drawn at that size is
// on screen, and only when it differs from the size reported last. Reporting
// after the frame, never from inside a layout pass, lets the receiver resize
// other things without feeding back into the layout that is running.
// While not `active` nothing is reported; the size the content has when it
// becomes active again is reported then, if it differs.
Item {
    id: root

    default property alias content: body.data
    property bool active: true

    signal sizeReported(real width, real height)

    // The content's own size; content that fills the container needs the
    // container sized from outside.
    implicitWidth: body.children.length > 0 ? body.children[0].width : 0
    implicitHeight: body.children.length > 0 ? body.children[0].height : 0

    function reportIfChanged(): void {
        if (!root.active)
            return
        if (last.reported && last.width === root.width && last.height === root.height)
            return
        last.reported = true
        last.width = root.width
        last.height = root.height
        root.sizeReported(root.width, root.height)
    }

    onWidthChanged: frames.requestFrame()
    onHeightChanged: frames.requestFrame()
    onActiveChanged: {
        if (root.active)
            frames.requestFrame()
    }

    QtObject {
        id: last
        property bool reported: false
        property real width: 0
        property real height: 0
    }

    FrameNotifier {
        id: frames
        item: root
        onFrameDrawn: root.reportIfChanged()
    }

    Item {
        id: body
        anchors.fill: parent
    }
}
