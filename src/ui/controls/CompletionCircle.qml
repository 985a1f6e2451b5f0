import QtQuick
import Korvanta

// The completion circle of a card: a ring that fills and shows a tick when
// the reminder is done, previews the tick under the mouse pointer, bursts
// while it is being completed and, on trash cards, offers a restore icon.
// A tap anywhere in its box reports `tapped`; the card decides what it means.
// Whoever watches the pointer says when it is over the circle (`hovered`):
// the circle adds no hover handling of its own to the list it sits in.
Item {
    id: root

    property bool completed: false
    property bool completing: false
    property bool overdue: false
    property bool isTrash: false
    /// What a screen reader calls the circle: what a tap on it does.
    property string accessibleName

    signal tapped()

    // The card itself takes the keyboard (Space is this circle's tap); the
    // reader reaches the circle as the card's check box.
    // On a trash card it restores, a plain button; elsewhere a check box,
    // checked when the reminder is done.
    Accessible.role: root.isTrash ? Accessible.Button : Accessible.CheckBox
    Accessible.name: root.accessibleName
    Accessible.checkable: !root.isTrash
    Accessible.checked: root.filled && !root.isTrash
    Accessible.ignored: !root.visible || !root.enabled
    Accessible.onPressAction: root.tapped()
    Accessible.onToggleAction: root.tapped()

    /// The mouse pointer is over the circle.
    property bool hovered: false
    readonly property bool filled: root.completed || root.completing

    readonly property real circleSize: 20
    readonly property real ringWidth: 1.6
    readonly property real tickSize: 13
    readonly property real previewTickSize: 12
    readonly property real restoreIconSize: 12.5
    readonly property int tickSpringDuration: 420
    readonly property int completingScaleDuration: 380
    readonly property int hoverScaleDuration: 140
    readonly property int colourDuration: 180
    readonly property real completingScale: 1.15
    readonly property real hoveredScale: 1.08
    readonly property real idleRingOpacity: 0.6
    readonly property real hoverFillOpacity: 0.15
    readonly property string tickGlyph: "\ue5ca"
    readonly property string restoreGlyph: "\ue938"

    readonly property color ringColour: root.completing ? Theme.success
        : root.completed ? Theme.textSecondary
        : root.overdue ? Theme.danger
        : root.hovered ? Theme.accent
        : Qt.alpha(Theme.textSecondary, root.idleRingOpacity)
    // "No fill" is the ring colour made clear, so a fill fades in and out
    // in its own hue rather than through black.
    readonly property color fillColour: root.filled ? root.ringColour
        : root.hovered ? Qt.alpha(Theme.accent, root.hoverFillOpacity)
        : Qt.alpha(root.ringColour, 0)
    /// "restore", "tick", "preview" or "" — what the circle shows inside.
    readonly property string content: root.isTrash ? "restore"
        : root.filled ? "tick"
        : root.hovered ? "preview"
        : ""
    readonly property real targetScale: root.completing ? root.completingScale
        : root.hovered ? root.hoveredScale
        : 1

    implicitWidth: root.circleSize
    implicitHeight: root.circleSize

    onTargetScaleChanged: root.moveScale()
    onCompletingChanged: root.springTick()
    onRingColourChanged: root.recolour()
    onFillColourChanged: root.recolour()
    Component.onCompleted: root.restart()

    /// Stands where its inputs say, without motion, as if just made (a list
    /// reusing its card for another reminder): only a completion under way
    /// springs its tick again.
    function restart(): void {
        scaleMotion.stop()
        circle.scale = root.targetScale
        colourMotion.stop()
        ring.color = root.fillColour
        ring.border.color = root.ringColour
        root.springTick()
    }

    function recolour(): void {
        colourMotion.stop()
        fillMotion.to = root.fillColour
        ringMotion.to = root.ringColour
        colourMotion.start()
    }

    function moveScale(): void {
        scaleMotion.stop()
        scaleMotion.to = root.targetScale
        scaleMotion.duration = root.completing ? root.completingScaleDuration : root.hoverScaleDuration
        scaleMotion.easing.type = root.completing ? Easing.OutElastic : Easing.BezierSpline
        scaleMotion.start()
    }

    function springTick(): void {
        tickSpring.stop()
        if (root.completing)
            tickSpring.start()
        else
            tick.scale = 1
    }

    Loader {
        objectName: "completionBurst"
        anchors.centerIn: parent
        active: root.completing
        sourceComponent: SuccessBurst {
            size: root.circleSize
            color: Theme.success
        }
    }

    Item {
        id: circle
        anchors.fill: parent
        transformOrigin: Item.Center

        Rectangle {
            id: ring
            objectName: "completionRing"
            anchors.fill: parent
            radius: width / 2
            border.width: root.ringWidth
        }

        IconGlyph {
            anchors.centerIn: parent
            visible: root.content === "restore"
            glyph: root.restoreGlyph
            size: root.restoreIconSize
            color: root.hovered ? Theme.accent : Theme.textSecondary
        }

        IconGlyph {
            id: tick
            objectName: "completionTick"
            anchors.centerIn: parent
            visible: root.content === "tick"
            glyph: root.tickGlyph
            size: root.tickSize
            // The one fixed colour: the tick stands on the filled ring.
            color: "white"
        }

        IconGlyph {
            anchors.centerIn: parent
            visible: root.content === "preview"
            glyph: root.tickGlyph
            size: root.previewTickSize
            color: Theme.accent
        }
    }

    NumberAnimation {
        id: scaleMotion
        target: circle
        property: "scale"
        easing.bezierCurve: MotionCurves.easeOutSpline
        easing.period: 0.4
    }

    ParallelAnimation {
        id: colourMotion
        ColorAnimation {
            id: fillMotion
            target: ring
            property: "color"
            duration: root.colourDuration
            easing.type: Easing.BezierSpline
            easing.bezierCurve: MotionCurves.easeOutSpline
        }
        ColorAnimation {
            id: ringMotion
            target: ring
            property: "border.color"
            duration: root.colourDuration
            easing.type: Easing.BezierSpline
            easing.bezierCurve: MotionCurves.easeOutSpline
        }
    }

    NumberAnimation {
        id: tickSpring
        target: tick
        property: "scale"
        from: 0
        to: 1
        duration: root.tickSpringDuration
        easing.type: Easing.OutElastic
        easing.period: 0.4
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
