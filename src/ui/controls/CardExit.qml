import QtQuick
import Korvanta

// How a card leaves: after its exit delay it slides a little sideways,
// fades out and collapses from the bottom up, so the cards below move up
// into its place. Taking the exit kind away before the delay has passed
// cancels the exit; taking it away later makes the card whole again.
Item {
    id: root

    default property alias content: body.data
    /// "" (none), "complete", "delete" or "remove".
    property string exitKind: ""
    property int exitDelay: 0
    property int collapseDuration: 320

    /// The eased progress of the exit, 0 (whole) to 1 (gone).
    readonly property alias progress: body.e
    readonly property bool exiting: delay.running || clock.running || body.e > 0

    readonly property real completeSlide: 0.08
    readonly property real deleteSlide: -0.04
    readonly property real removeSlide: -0.08

    // The height the content asks for; the card gives up a shrinking share.
    readonly property real naturalHeight: body.children.length > 0 ? body.children[0].height : 0

    implicitWidth: body.children.length > 0 ? body.children[0].width : 0
    implicitHeight: root.naturalHeight * (1 - body.e)
    clip: body.e > 0

    function slideShare(kind: string): real {
        switch (kind) {
        case "complete": return root.completeSlide
        case "delete": return root.deleteSlide
        case "remove": return root.removeSlide
        }
        return 0
    }

    function arm(): void {
        delay.stop()
        clock.stop()
        body.e = 0
        delay.start()
    }

    function disarm(): void {
        delay.stop()
        clock.stop()
        body.e = 0
    }

    onExitKindChanged: {
        if (!exitState.ready)
            return
        const wasNone = exitState.kind === ""
        exitState.kind = root.exitKind
        if (wasNone && root.exitKind !== "")
            root.arm()
        else if (!wasNone && root.exitKind === "")
            root.disarm()
    }

    Component.onCompleted: {
        exitState.ready = true
        root.restart()
    }

    /// Starts over for the exit kind it has now, as if just made (a list
    /// reusing its card for another reminder): whole, or at the start of
    /// the exit's delay.
    function restart(): void {
        exitState.kind = root.exitKind
        if (root.exitKind !== "")
            root.arm()
        else
            root.disarm()
    }

    QtObject {
        id: exitState
        property bool ready: false
        property string kind: ""
    }

    Item {
        id: body
        width: root.width
        height: root.naturalHeight
        x: root.slideShare(exitState.kind) * root.width * body.e
        opacity: 1 - body.e

        property real e: 0
    }

    // Destroyed with the card, so a pending exit never fires for a card that
    // is already gone.
    Timer {
        id: delay
        // Bound, not copied when the kind arrives: a card's kind and delay
        // change together, and the delay's binding may update after the
        // kind's handler has run. A changed interval restarts the count.
        interval: Math.max(0, root.exitDelay)
        repeat: false
        onTriggered: clock.start()
    }

    NumberAnimation {
        id: clock
        target: body
        property: "e"
        from: 0
        to: 1
        duration: Math.max(0, root.collapseDuration)
        easing.type: Easing.InCubic
    }
}
