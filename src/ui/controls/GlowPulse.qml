import QtQuick
import Korvanta

// A glow around a card in its highlight colour: it rises quickly when a new
// colour arrives, then either holds at full strength (`hold`) or slowly
// fades out. Clearing the colour does not cut a glow short, and the same
// colour arriving again does not replay it.
Item {
    id: root

    default property alias content: body.data
    /// A colour, or undefined / null / a fully transparent colour for none.
    property var glowColor
    property bool hold: false
    property real radius: 0

    /// The colour the glow is drawn in: the last colour that started it.
    readonly property color rememberedColour: pulse.remembered
    /// How far the pulse's clock has run, 0 to 1.
    readonly property real progress: pulse.x
    readonly property real intensity: MotionCurves.glowIntensity(pulse.hasColour, pulse.x, clock.running, root.hold)

    readonly property int pulseDuration: 1500
    readonly property real outerOpacity: 0.45
    readonly property real outerBlur: 14
    readonly property real outerBlurBase: 2
    readonly property real innerOpacity: 0.25
    readonly property real innerBlur: 6
    readonly property real visibleThreshold: 0.001
    /// Where the glow may draw while it shows, as rects in its own
    /// coordinates: as far as the outer glow reaches at full intensity (its
    /// radius plus its outer corner, past a spread of 1), so that a picture
    /// of it keeps one size while the glow pulses.
    readonly property var inkAreas: {
        if (!glow.active)
            return []
        const reach = root.outerBlur + root.outerBlurBase + root.radius + 2
        return [Qt.rect(-reach, -reach, root.width + 2 * reach, root.height + 2 * reach)]
    }

    // A colour typed from whatever the input holds, clear when it holds none.
    readonly property color inputColour: root.glowColor === undefined || root.glowColor === null || root.glowColor === ""
        ? "transparent" : root.glowColor

    // The content's own size; content that fills the container needs the
    // container sized from outside.
    implicitWidth: body.children.length > 0 ? body.children[0].width : 0
    implicitHeight: body.children.length > 0 ? body.children[0].height : 0

    function hasColour(colour: color): bool {
        return colour.a > 0
    }

    function fire(): void {
        pulse.remembered = root.inputColour
        pulse.hasColour = true
        clock.stop()
        pulse.x = 0
        clock.start()
    }

    onInputColourChanged: {
        if (!pulse.ready || !root.hasColour(root.inputColour))
            return
        if (!pulse.hasColour || !Qt.colorEqual(root.inputColour, pulse.remembered))
            root.fire()
    }

    Component.onCompleted: {
        pulse.ready = true
        root.restart()
    }

    /// Starts over for the colour it has now, as if just made (a list
    /// reusing its card for another reminder): no glow of an earlier colour
    /// fades on, and a colour set rises anew.
    function restart(): void {
        clock.stop()
        pulse.x = 0
        pulse.hasColour = false
        pulse.remembered = "transparent"
        if (root.hasColour(root.inputColour))
            root.fire()
    }

    QtObject {
        id: pulse
        property bool ready: false
        property bool hasColour: false
        property color remembered: "transparent"
        property real x: 0
    }

    NumberAnimation {
        id: clock
        target: pulse
        property: "x"
        from: 0
        to: 1
        duration: root.pulseDuration
    }

    // Made only while the card glows: most cards never do, and a list of
    // them is cheaper to build without two idle glows each.
    Loader {
        id: glow
        anchors.fill: parent
        active: root.intensity > root.visibleThreshold
        sourceComponent: Item {

            RoundedGlow {
                objectName: "glowOuter"
                readonly property real spreadPx: root.intensity
                x: -spreadPx
                y: -spreadPx
                width: root.width + 2 * spreadPx
                height: root.height + 2 * spreadPx
                glowRadius: (root.outerBlur * root.intensity + root.outerBlurBase) / 2
                spread: 0
                cornerRadius: root.radius + spreadPx + glowRadius
                color: Qt.alpha(root.rememberedColour, root.outerOpacity * root.intensity)
            }

            RoundedGlow {
                objectName: "glowInner"
                anchors.fill: parent
                glowRadius: root.innerBlur / 2
                spread: 0
                cornerRadius: root.radius + glowRadius
                color: Qt.alpha(root.rememberedColour, root.innerOpacity * root.intensity)
            }
        }
    }

    Item {
        id: body
        anchors.fill: parent
    }
}
