import QtQuick
import QtTest
import Korvanta

// The rename and reschedule dialogs as the user meets them: the keyboard in
// the field at once, Save and Enter asking to save, Escape and Cancel
// closing without a word, Save only while the target is valid, and the two
// pickers opening on their buttons and reporting their choice.
TestCase {
    id: testCase
    name: "CardDialogs"
    when: windowShown
    visible: true
    width: 420
    height: 640

    Component {
        id: renameFixture
        RenameDialog {
            heading: "New title"
            cancelLabel: "Cancel"
            saveLabel: "Save"
            text: "call mom"
        }
    }
    Component {
        id: rescheduleFixture
        RescheduleDialog {
            heading: "🕰 Reschedule reminder"
            cancelLabel: "Cancel"
            saveLabel: "Save"
            hint: "in 15 minutes · in 30 minutes"
            dateText: "20.12.2026"
            timeText: "15:30"
            targetText: "→ Sun, 20 December at 15:30"
            valid: true
            picked: ({ year: 2026, month: 12, day: 20, hour: 15, minute: 30 })
            earliest: ({ year: 2026, month: 12, day: 15 })
            latest: ({ year: 2031, month: 12, day: 14 })
        }
    }

    SignalSpy { id: saveSpy; signalName: "saveRequested" }
    SignalSpy { id: closedSpy; signalName: "closed" }
    SignalSpy { id: editSpy; signalName: "edited" }
    SignalSpy { id: typedSpy; signalName: "typedEdited" }
    SignalSpy { id: dateSpy; signalName: "dateChosen" }
    SignalSpy { id: timeSpy; signalName: "timeChosen" }

    function open(component: Component, props: var): var {
        const spies = [saveSpy, closedSpy, editSpy, typedSpy, dateSpy, timeSpy]
        for (const spy of spies) {
            spy.clear()
            spy.target = null
        }
        const dialog = createTemporaryObject(component, testCase, props ?? {})
        for (const spy of spies) {
            if (dialog[spy.signalName] !== undefined)
                spy.target = dialog
        }
        dialog.open()
        tryCompare(dialog, "opened", true)
        return dialog
    }

    function args(spy: SignalSpy): var {
        return Array.prototype.slice.call(spy.signalArguments[0])
    }

    function test_renameFieldHasTheKeyboardAndEnterAsksToSave() {
        const dialog = open(renameFixture)
        const field = findChild(dialog, "renameField")
        verify(field.activeFocus)
        compare(field.text, "call mom")

        keyClick(Qt.Key_Backspace)
        keyClick(Qt.Key_M)
        compare(editSpy.count, 2)
        compare(args(editSpy)[0], "call mo")
        keyClick(Qt.Key_Return)
        compare(saveSpy.count, 1)
        verify(dialog.visible, "the owner closes it once it has saved")
    }

    function test_escapeTapOutsideAndCancelCloseWithoutSaving_data() {
        return [
            { tag: "Escape", close: dialog => keyClick(Qt.Key_Escape) },
            { tag: "tap outside", close: dialog => mouseClick(testCase, 4, 4) },
            { tag: "Cancel", close: dialog => mouseClick(findChild(dialog, "cancelButton")) },
        ]
    }
    function test_escapeTapOutsideAndCancelCloseWithoutSaving(data) {
        for (const fixture of [renameFixture, rescheduleFixture]) {
            const dialog = open(fixture)
            data.close(dialog)
            tryCompare(closedSpy, "count", 1)
            compare(saveSpy.count, 0)
        }
    }

    function test_rescheduleSaveFollowsValidity() {
        const dialog = open(rescheduleFixture)
        const save = findChild(dialog, "saveButton")
        const line = findChild(dialog, "targetLine")
        verify(save.enabled)
        compare(line.color, Theme.accent)
        mouseClick(save)
        compare(saveSpy.count, 1)

        dialog.valid = false
        verify(!save.enabled)
        compare(line.color, Theme.danger)
        mouseClick(save)
        compare(saveSpy.count, 1, "a disabled Save asks nothing")
    }

    function test_rescheduleFieldHasTheKeyboardAndReportsEveryChange() {
        const dialog = open(rescheduleFixture)
        const field = findChild(dialog, "typedField")
        verify(field.activeFocus)
        verify(findChild(field, "fieldHint").visible)
        keyClick(Qt.Key_A)
        compare(args(typedSpy), ["a"])
        verify(!findChild(field, "fieldHint").visible)
        keyClick(Qt.Key_Enter)
        compare(saveSpy.count, 1, "Enter asks; whether it saves is the owner's call")
    }

    function test_theDateButtonOpensThePickerAndReportsTheChosenDay() {
        const dialog = open(rescheduleFixture)
        mouseClick(findChild(dialog, "dateButton"))
        const popup = findChild(dialog, "datePopup")
        tryCompare(popup, "opened", true)
        const picker = findChild(dialog, "datePicker")
        verify(picker.activeFocus)
        compare([picker.cursorYear, picker.cursorMonth, picker.cursorDay], [2026, 12, 20])

        keyClick(Qt.Key_Right)
        keyClick(Qt.Key_Return)
        compare(args(dateSpy), [2026, 12, 21])
        tryCompare(popup, "visible", false)
        verify(dialog.visible)
    }

    function test_theTimeButtonOpensThePickerAndReportsTheChosenTime() {
        const dialog = open(rescheduleFixture)
        mouseClick(findChild(dialog, "timeButton"))
        const popup = findChild(dialog, "timePopup")
        tryCompare(popup, "opened", true)
        keyClick(Qt.Key_Down)
        mouseClick(findChild(dialog, "timeOkButton"))
        tryCompare(timeSpy, "count", 1)
        compare(args(timeSpy), [16, 30])
        tryCompare(popup, "visible", false)

        mouseClick(findChild(dialog, "timeButton"))
        tryCompare(popup, "opened", true)
        keyClick(Qt.Key_Escape)
        tryCompare(popup, "visible", false)
        compare(timeSpy.count, 1)
        verify(dialog.visible, "Escape closes only the picker")
    }

    function test_pickerButtonsGetTighterInANarrowWindow_data() {
        return [
            { tag: "380 wide", windowWidth: 380, padding: 16 },
            { tag: "379 wide", windowWidth: 379, padding: 4 },
        ]
    }
    function test_pickerButtonsGetTighterInANarrowWindow(data) {
        const dialog = open(rescheduleFixture, { windowWidth: data.windowWidth })
        compare(findChild(dialog, "dateButton").sidePadding, data.padding)
        compare(findChild(dialog, "timeButton").sidePadding, data.padding)
        verify(dialog.width <= data.windowWidth - 2 * dialog.windowMargin)
    }
}
