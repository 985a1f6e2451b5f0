import QtQuick
import QtTest
import Korvanta

// The toast as the home screen feeds it: a record with a sequence number
// shows the pill with its text, a newer record enters while the older one
// leaves, and an empty record takes it away.
TestCase {
    id: testCase
    name: "Toast"
    when: windowShown
    visible: true
    width: 420
    height: 200

    Component {
        id: fixture
        Toast { width: 400 }
    }

    function pillOf(toast: Item): Item {
        return findChild(toast, "toast")
    }

    function textOf(toast: Item): string {
        return findChild(pillOf(toast), "toastText").text
    }

    function test_recordShowsThePill() {
        const toast = createTemporaryObject(fixture, testCase)
        compare(pillOf(toast), null)
        toast.toast = { seq: 1, icon: "\ue876", text: "Moved to today at 16:00", tone: "accent" }
        tryCompare(pillOf(toast), "opacity", 1)
        compare(textOf(toast), "Moved to today at 16:00")
    }

    function test_newerRecordEntersWhileTheOlderLeaves() {
        const toast = createTemporaryObject(fixture, testCase)
        toast.toast = { seq: 1, icon: "\ue876", text: "Done", tone: "success" }
        tryCompare(pillOf(toast), "opacity", 1)
        const older = pillOf(toast)
        toast.toast = { seq: 2, icon: "\ue872", text: "Moved to trash", tone: "danger" }
        compare(textOf(toast), "Moved to trash")
        const leaving = findChild(toast, "leavingToast")
        verify(leaving === older, "the older toast is still drawn, on its way out")
        compare(findChild(leaving, "toastText").text, "Done")
        verify(leaving.visible && leaving.opacity > 0, "still shown as the new one enters")
        tryVerify(() => findChild(toast, "leavingToast") === null, 2000, "and gone once out")
        tryCompare(pillOf(toast), "opacity", 1)
    }

    function test_emptyRecordTakesItAway() {
        const toast = createTemporaryObject(fixture, testCase)
        toast.toast = { seq: 1, icon: "\ue876", text: "Renamed", tone: "accent" }
        tryCompare(pillOf(toast), "opacity", 1)
        toast.toast = {}
        compare(pillOf(toast), null)
        tryVerify(() => findChild(toast, "leavingToast") === null)
    }
}
