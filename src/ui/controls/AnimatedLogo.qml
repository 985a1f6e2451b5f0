import QtQuick
import Korvanta

// The logo of the toolbar: a round picture with a soft accent glow that
// settles into place once when it appears and grows a little under the mouse
// pointer. When the picture cannot be loaded, a robot face stands in.
Item {
    id: root
    // A decoration: the toolbar's buttons carry the words.
    Accessible.ignored: true

    property real size: 26
    property url source

    readonly property bool pictureShown: picture.ready

    readonly property int entranceDuration: 650
    readonly property int hoverDuration: 160
    readonly property real startScale: 0.9
    readonly property real hoveredScale: 1.08
    readonly property real startGlowOpacity: 0.1
    readonly property real endGlowOpacity: 0.25
    readonly property real startGlowBlur: 8
    readonly property real endGlowBlur: 14
    readonly property string fallbackEmoji: "🤖"
    readonly property real fallbackSize: 20

    implicitWidth: root.size
    implicitHeight: root.size

    // Drives the glow in a straight line and the scale along its own curve.
    QtObject {
        id: entrance
        property real t: 0
        property real scale: root.startScale
    }

    ParallelAnimation {
        running: true
        NumberAnimation {
            target: entrance
            property: "t"
            from: 0
            to: 1
            duration: root.entranceDuration
        }
        NumberAnimation {
            target: entrance
            property: "scale"
            from: root.startScale
            to: 1
            duration: root.entranceDuration
            easing.type: Easing.OutBack
        }
    }

    Item {
        id: settled
        anchors.fill: parent
        scale: entrance.scale

        Item {
            id: hovering
            anchors.fill: parent
            scale: hover.hovered ? root.hoveredScale : 1

            Behavior on scale {
                NumberAnimation {
                    duration: root.hoverDuration
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: MotionCurves.easeOutSpline
                }
            }

            RoundedGlow {
                anchors.fill: parent
                glowRadius: (root.startGlowBlur + (root.endGlowBlur - root.startGlowBlur) * entrance.t) / 2
                spread: 0
                cornerRadius: width / 2 + glowRadius
                color: Qt.alpha(Theme.accent,
                                root.startGlowOpacity + (root.endGlowOpacity - root.startGlowOpacity) * entrance.t)
            }

            RoundImage {
                id: picture
                anchors.fill: parent
                source: root.source
            }

            // Only built when needed: laying the emoji out loads the colour
            // emoji font, which is large.
            Loader {
                anchors.centerIn: parent
                active: !root.pictureShown
                sourceComponent: Text {
                    objectName: "logoFallback"
                    text: root.fallbackEmoji
                    textFormat: Text.PlainText
                    font.pixelSize: root.fallbackSize
                }
            }
        }
    }

    // The logo is not a button: the pointer keeps the arrow.
    HoverHandler {
        id: hover
        cursorShape: Qt.ArrowCursor
    }
}
