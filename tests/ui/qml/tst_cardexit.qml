import QtQuick
import QtTest
import Korvanta

TestCase {
    id: testCase
    name: "CardExit"
    when: windowShown
    visible: true // a test case is hidden by default, and hidden items get no pointer events
    width: 300
    height: 300

    Component {
        id: fixture
        CardExit {
            width: 100
            collapseDuration: 120
            Rectangle {
                objectName: "card"
                width: parent.width
                height: 50
                color: "steelblue"
            }
        }
    }

    function card(exit: Item): Item {
        return findChild(exit, "card")
    }

    function test_exit_slides_fades_and_collapses_data() {
        return [
            { tag: "complete slides right", kind: "complete", slide: 8 },
            { tag: "delete slides left", kind: "delete", slide: -4 },
            { tag: "remove slides further left", kind: "remove", slide: -8 },
        ]
    }

    function test_exit_slides_fades_and_collapses(data) {
        const exit = createTemporaryObject(fixture, testCase, { exitDelay: 30 })
        compare(exit.height, 50)
        exit.exitKind = data.kind
        tryCompare(exit, "progress", 1)
        compare(exit.height, 0)
        const body = card(exit).parent
        compare(body.opacity, 0)
        compare(body.x, data.slide)
        compare(body.y, 0, "anchored at its top")
    }

    function test_created_with_a_kind_exits_after_its_delay() {
        const exit = createTemporaryObject(fixture, testCase, { exitKind: "remove", exitDelay: 0 })
        verify(exit.exiting)
        tryCompare(exit, "height", 0)
    }

    function test_kind_then_none_before_delay_never_exits() {
        const exit = createTemporaryObject(fixture, testCase, { exitDelay: 150 })
        exit.exitKind = "delete"
        verify(exit.exiting)
        exit.exitKind = ""
        verify(!exit.exiting)
        wait(400) // well past the delay and the collapse
        compare(exit.progress, 0)
        compare(exit.height, 50)
        compare(card(exit).parent.opacity, 1)
    }

    function test_none_after_exit_makes_card_whole_again() {
        const exit = createTemporaryObject(fixture, testCase, { exitKind: "complete", exitDelay: 0 })
        tryCompare(exit, "progress", 1)
        exit.exitKind = ""
        compare(exit.progress, 0)
        compare(exit.height, 50)

        // And a new kind arms a fresh exit.
        exit.exitKind = "delete"
        tryCompare(exit, "progress", 1)
    }
}
