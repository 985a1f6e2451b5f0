import QtQuick
import QtTest
import Korvanta

// The toast as the home screen feeds it: a record with a sequence number
// shows the pill with its text, a newer record replaces it at once, and an
// empty record takes it away.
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
        return findChild(toast, "toastText").text
    }

    function test_recordShowsThePill() {
        const toast = createTemporaryObject(fixture, testCase)
        compare(pillOf(toast).visible, false)
        toast.toast = { seq: 1, icon: "\ue876", text: "Moved to today at 16:00", tone: "accent" }
        tryCompare(pillOf(toast), "opacity", 1)
        compare(textOf(toast), "Moved to today at 16:00")
    }

    function test_newerRecordReplacesAtOnce() {
        const toast = createTemporaryObject(fixture, testCase)
        toast.toast = { seq: 1, icon: "\ue876", text: "Done", tone: "success" }
        tryCompare(pillOf(toast), "opacity", 1)
        toast.toast = { seq: 2, icon: "\ue872", text: "Moved to trash", tone: "danger" }
        compare(textOf(toast), "Moved to trash")
        tryCompare(pillOf(toast), "opacity", 1)
    }

    function test_emptyRecordTakesItAway() {
        const toast = createTemporaryObject(fixture, testCase)
        toast.toast = { seq: 1, icon: "\ue876", text: "Renamed", tone: "accent" }
        tryCompare(pillOf(toast), "opacity", 1)
        toast.toast = {}
        tryCompare(pillOf(toast), "visible", false)
    }
}
