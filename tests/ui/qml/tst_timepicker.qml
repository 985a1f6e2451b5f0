import QtQuick
import QtTest
import Korvanta

// The time picker: it starts at the given time, the keyboard turns one
// wheel at a time (wrapping round the clock), and it reports the hour and
// minute it shows when told to choose.
TestCase {
    id: testCase
    name: "TimePicker"
    when: windowShown
    visible: true
    width: 300
    height: 260

    Component {
        id: fixture
        TimePicker { hour: 9; minute: 5 }
    }

    SignalSpy { id: chosenSpy; signalName: "chosen" }
    SignalSpy { id: cancelSpy; signalName: "cancelled" }

    /// The first choice reported, as a plain array.
    function chosenArgs(): var {
        return Array.prototype.slice.call(chosenSpy.signalArguments[0])
    }

    function make(): Item {
        chosenSpy.clear()
        cancelSpy.clear()
        const picker = createTemporaryObject(fixture, testCase)
        chosenSpy.target = picker
        cancelSpy.target = picker
        picker.forceActiveFocus()
        waitForRendering(picker)
        return picker
    }

    function test_keysTurnTheWheelsAndEnterReportsTheTime_data() {
        return [
            { tag: "as given", keys: [], chosen: [9, 5] },
            { tag: "an hour later", keys: [Qt.Key_Down], chosen: [10, 5] },
            { tag: "hours wrap below midnight",
              keys: Array(10).fill(Qt.Key_Up), chosen: [23, 5] },
            { tag: "minutes after Right", keys: [Qt.Key_Right, Qt.Key_Up, Qt.Key_Up], chosen: [9, 3] },
            { tag: "minutes wrap past the hour",
              keys: [Qt.Key_Tab].concat(Array(55).fill(Qt.Key_Down)), chosen: [9, 0] },
            { tag: "back to hours", keys: [Qt.Key_Right, Qt.Key_Left, Qt.Key_Down], chosen: [10, 5] },
        ]
    }
    function test_keysTurnTheWheelsAndEnterReportsTheTime(data) {
        make()
        for (const key of data.keys)
            keyClick(key)
        keyClick(Qt.Key_Return)
        compare(chosenSpy.count, 1)
        compare(chosenArgs(), data.chosen)
    }

    function test_tappingARowChoosesItsValue() {
        const picker = make()
        const hours = findChild(picker, "hourWheel")
        // The row just below the middle one: an hour later.
        mouseClick(hours, hours.width / 2, hours.height / 2 + picker.rowHeight)
        tryCompare(picker, "shownHour", 10)
        picker.accept()
        compare(chosenArgs(), [10, 5])
    }

    function test_aNewStartingTimeMovesTheWheels() {
        const picker = make()
        picker.hour = 23
        picker.minute = 59
        keyClick(Qt.Key_Enter)
        compare(chosenArgs(), [23, 59])
    }

    function test_escapeGivesUp() {
        make()
        keyClick(Qt.Key_Escape)
        compare(cancelSpy.count, 1)
        compare(chosenSpy.count, 0)
    }
}
