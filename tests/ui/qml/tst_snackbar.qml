import QtQuick
import QtTest
import Korvanta

TestCase {
    id: testCase
    name: "SnackBar"
    when: windowShown
    visible: true
    width: 400
    height: 200

    Component {
        id: fixture
        SnackBar {
            width: 400
            anchors.bottom: parent.bottom
        }
    }

    function test_message_shows_then_closes_by_itself() {
        const bar = createTemporaryObject(fixture, testCase)
        const pill = findChild(bar, "snackBar")
        bar.show("The update failed to start. The previous version was restored.")
        verify(bar.shown)
        tryCompare(pill, "opacity", 1)
        verify(pill.width <= bar.width - 32)
        tryCompare(bar, "shown", false, 6000)
        verify(!pill.visible)
    }

    function test_newer_message_replaces_the_shown_one_with_its_own_time() {
        const bar = createTemporaryObject(fixture, testCase)
        bar.show("first")
        wait(3000)
        bar.show("second")
        compare(bar.text, "second")
        compare(findChild(bar, "snackBarText").text, "second")
        // The first message's time is up now; the second stays its full time.
        wait(1500)
        compare(bar.text, "second")
        verify(bar.shown)
        tryCompare(bar, "shown", false, 4000)
    }

    function test_empty_message_shows_nothing() {
        const bar = createTemporaryObject(fixture, testCase)
        bar.show("")
        verify(!bar.shown)
    }
}
