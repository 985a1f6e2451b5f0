import QtQuick
import QtTest
import Korvanta

TestCase {
    id: testCase
    name: "CompletionCircle"
    when: windowShown
    visible: true // a test case is hidden by default, and hidden items get no pointer events
    width: 200
    height: 200

    Component {
        id: fixture
        CompletionCircle {
            x: 50
            y: 50
        }
    }

    SignalSpy {
        id: tappedSpy
        signalName: "tapped"
    }

    function init() {
        tappedSpy.clear()
        tappedSpy.target = null
    }

    function test_tap_anywhere_in_box_data() {
        return [
            { tag: "centre", x: 10, y: 10 },
            { tag: "corner outside the ring", x: 1, y: 1 },
        ]
    }

    function test_tap_anywhere_in_box(data) {
        const circle = createTemporaryObject(fixture, testCase)
        tappedSpy.target = circle
        mouseClick(circle, data.x, data.y)
        compare(tappedSpy.count, 1)
    }

    function test_look_data() {
        return [
            { tag: "idle", flags: {}, hover: false, ring: "idle", content: "" },
            { tag: "hovered", flags: {}, hover: true, ring: "accent", content: "preview" },
            { tag: "overdue beats hover", flags: { overdue: true }, hover: true, ring: "danger", content: "preview" },
            { tag: "completed beats overdue", flags: { completed: true, overdue: true }, hover: false, ring: "textSecondary", content: "tick" },
            { tag: "completing beats completed", flags: { completing: true, completed: true, overdue: true }, hover: false, ring: "success", content: "tick" },
            { tag: "trash shows restore even when done", flags: { isTrash: true, completed: true }, hover: false, ring: "textSecondary", content: "restore" },
        ]
    }

    function test_look(data) {
        const circle = createTemporaryObject(fixture, testCase, Object.assign({ hovered: data.hover }, data.flags))

        const expected = data.ring === "idle" ? Qt.alpha(Theme.textSecondary, 0.6) : Theme[data.ring]
        verify(Qt.colorEqual(circle.ringColour, expected), `ring ${circle.ringColour} != ${expected}`)
        compare(circle.content, data.content)
        // Filled means the fill takes the ring's colour once the change settles.
        const ring = findChild(circle, "completionRing")
        if (circle.filled)
            tryVerify(() => Qt.colorEqual(ring.color, expected))
    }

    function test_completing_springs_tick_and_bursts() {
        const circle = createTemporaryObject(fixture, testCase)
        const tick = findChild(circle, "completionTick")
        const burst = findChild(circle, "completionBurst")
        compare(burst.item, null)

        circle.completing = true
        verify(tick.scale < 0.5, "the tick starts small")
        verify(burst.item !== null, "a burst plays behind the circle")
        tryCompare(tick, "scale", 1)

        circle.completing = false
        circle.completed = true
        compare(tick.scale, 1)
        compare(burst.item, null)
    }
}
