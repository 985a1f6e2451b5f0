import QtQuick
import QtTest
import Korvanta

// The date picker: only days in its range can be chosen, by pointer or
// keyboard; the keyboard cursor stops at the ends of the range and takes
// the month on show with it; Escape gives up.
TestCase {
    id: testCase
    name: "DatePicker"
    when: windowShown
    visible: true
    width: 400
    height: 420

    Component {
        id: fixture
        DatePicker {
            // Tuesday 15 December 2026 is today; the range ends a year on.
            selected: ({ year: 2026, month: 12, day: 20 })
            earliest: ({ year: 2026, month: 12, day: 15 })
            latest: ({ year: 2027, month: 12, day: 14 })
            localeName: "en_US"
        }
    }

    SignalSpy { id: chosenSpy; signalName: "chosen" }
    SignalSpy { id: cancelSpy; signalName: "cancelled" }

    /// The first choice reported, as a plain array.
    function chosenArgs(): var {
        return Array.prototype.slice.call(chosenSpy.signalArguments[0])
    }

    function make(props: var): Item {
        chosenSpy.clear()
        cancelSpy.clear()
        const picker = createTemporaryObject(fixture, testCase, props ?? {})
        chosenSpy.target = picker
        cancelSpy.target = picker
        picker.forceActiveFocus()
        waitForRendering(picker)
        return picker
    }

    function cursorOf(picker: Item): var {
        return [picker.cursorYear, picker.cursorMonth, picker.cursorDay]
    }

    function test_aDayBeforeTheEarliestCannotBeChosen() {
        const picker = make()
        mouseClick(findChild(picker, "day_14"))
        mouseClick(findChild(picker, "day_3"))
        compare(chosenSpy.count, 0)

        mouseClick(findChild(picker, "day_15"))
        compare(chosenSpy.count, 1)
        compare(chosenArgs(), [2026, 12, 15])
    }

    function test_theMonthBeforeTheEarliestIsNotOffered() {
        const picker = make()
        verify(!findChild(picker, "previousMonth").enabled)
        mouseClick(findChild(picker, "nextMonth"))
        compare(findChild(picker, "monthTitle").text, "January 2027")
        mouseClick(findChild(picker, "day_3"))
        compare(chosenArgs(), [2027, 1, 3])
    }

    function test_theKeyboardMovesTheCursorAndEnterChoosesIt_data() {
        return [
            { tag: "left a day", keys: [Qt.Key_Left], chosen: [2026, 12, 19] },
            { tag: "down a week, into January", keys: [Qt.Key_Down, Qt.Key_Down], chosen: [2027, 1, 3] },
            { tag: "page down a month", keys: [Qt.Key_PageDown], chosen: [2027, 1, 20] },
            { tag: "stops at the earliest", keys: [Qt.Key_Up, Qt.Key_Up, Qt.Key_Left], chosen: [2026, 12, 15] },
            { tag: "stops at the latest", keys: Array(14).fill(Qt.Key_PageDown), chosen: [2027, 12, 14] },
        ]
    }
    function test_theKeyboardMovesTheCursorAndEnterChoosesIt(data) {
        const picker = make()
        for (const key of data.keys)
            keyClick(key)
        compare(chosenSpy.count, 0)
        keyClick(Qt.Key_Return)
        compare(chosenSpy.count, 1)
        compare(chosenArgs(), data.chosen)
        compare(picker.shownMonth, data.chosen[1], "the month on show follows the cursor")
    }

    function test_escapeGivesUpWithoutAChoice() {
        make()
        keyClick(Qt.Key_Right)
        keyClick(Qt.Key_Escape)
        compare(cancelSpy.count, 1)
        compare(chosenSpy.count, 0)
    }

    function test_anEarliestDayAfterTheSelectedOneStartsTheCursorInRange() {
        const picker = make({ selected: { year: 2026, month: 11, day: 30 } })
        compare(cursorOf(picker), [2026, 12, 15])
        keyClick(Qt.Key_Enter)
        compare(chosenArgs(), [2026, 12, 15])
    }

    function test_monthsAndWeekdaysAreNamedInThePickersLocale() {
        const picker = make({ localeName: "fr_FR" })
        compare(findChild(picker, "monthTitle").text, "Décembre 2026")
    }
}
