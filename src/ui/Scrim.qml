import QtQuick
import Korvanta

// Dims the screen behind the open composer. A tap on it asks to close the
// composer; while closed it is invisible and every pointer event passes
// through to what lies beneath.
Rectangle {
    id: root

    property bool open: false

    signal dismissed()

    readonly property real openOpacity: 0.22
    readonly property int fadeDuration: 440

    color: "black"
    opacity: root.open ? root.openOpacity : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: root.fadeDuration; easing.type: Easing.OutCubic } }

    MouseArea {
        anchors.fill: parent
        enabled: root.open
        onClicked: root.dismissed()
    }
}
