import QtQuick
import QtTest
import Korvanta

TestCase {
    id: testCase
    name: "SettingsControls"
    when: windowShown
    visible: true // hidden items get no pointer events
    width: 500
    height: 500

    Component {
        id: keyField
        SettingsTextField {
            width: 300
            label: "Sync Key"
            text: "kvt_secret_value_1234"
            secret: true
            obscured: true
        }
    }

    Component {
        id: segments
        SegmentedChoice {
            width: 300
            current: "en"
            options: [{ value: "ru", label: "Русский" }, { value: "en", label: "English" }, { value: "fr", label: "Français" }]
        }
    }

    Component {
        id: dropDown
        SettingsDropDown {
            width: 460
            label: "Morning hour"
            options: ["06:00", "07:00", "08:00"]
            currentIndex: 0
        }
    }

    Component {
        id: confirm
        GenerateKeyConfirm {
            title: "Generate a new key?"
            text: "Sync on this device stops."
            cancelText: "Cancel"
            confirmText: "Generate"
        }
    }

    SignalSpy { id: spy }
    SignalSpy { id: otherSpy }

    function init() {
        spy.clear()
        spy.target = null
        spy.signalName = ""
        otherSpy.clear()
        otherSpy.target = null
        otherSpy.signalName = ""
    }

    function test_the_eye_shows_and_hides_the_key() {
        const field = createTemporaryObject(keyField, testCase)
        const input = findChild(field, "textField")
        compare(input.echoMode, TextInput.Password, "obscured by default")
        verify(input.displayText.indexOf("kvt") < 0, "the key is not readable")
        compare(input.displayText, "•".repeat(21))

        spy.target = field
        spy.signalName = "eyeToggled"
        mouseClick(findChild(field, "eyeButton"))
        compare(spy.count, 1)
        field.obscured = false
        compare(input.echoMode, TextInput.Normal)
        compare(input.displayText, "kvt_secret_value_1234")
    }

    function test_typing_reports_edits_but_a_new_value_from_outside_does_not() {
        const field = createTemporaryObject(keyField, testCase, { secret: false })
        spy.target = field
        spy.signalName = "edited"
        field.text = "from the model"
        compare(spy.count, 0)
        const input = findChild(field, "textField")
        input.forceActiveFocus()
        input.cursorPosition = input.text.length
        keyClick(Qt.Key_X)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], "from the modelx")
    }

    function test_a_segment_reports_its_value_once_and_the_current_one_nothing() {
        const choice = createTemporaryObject(segments, testCase)
        // The row places its segments when it is first laid out.
        tryVerify(() => findChild(choice, "segment_fr").x > 0)
        spy.target = choice
        spy.signalName = "chosen"
        mouseClick(findChild(choice, "segment_en"))
        compare(spy.count, 0, "the current choice: ")
        mouseClick(findChild(choice, "segment_fr"))
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], "fr")
    }

    function test_segments_scroll_sideways_instead_of_squeezing() {
        const choice = createTemporaryObject(segments, testCase, { width: 150, scrolls: true })
        const label = findChild(choice, "segment_fr")
        verify(label.width >= 60, "a segment keeps room for its label: " + label.width)
        const squeezed = createTemporaryObject(segments, testCase, { width: 150, scrolls: false })
        verify(findChild(squeezed, "segment_fr").width < 50)
    }

    function test_a_drop_down_reports_only_what_the_user_picks() {
        const box = createTemporaryObject(dropDown, testCase)
        spy.target = box
        spy.signalName = "picked"
        const combo = findChild(box, "dropDownBox")
        compare(combo.currentIndex, 0)
        compare(combo.displayText, "06:00")
        box.currentIndex = 2
        compare(combo.displayText, "08:00")
        compare(spy.count, 0, "a value set from outside is not a pick")

        mouseClick(combo)
        tryCompare(combo.popup, "opened", true)
        tryVerify(() => findChild(combo.popup.contentItem, "dropDownOption_1") !== null)
        const option = findChild(combo.popup.contentItem, "dropDownOption_1")
        mouseClick(option)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], 1)
    }

    function test_the_confirmation_confirms_only_with_generate() {
        const cases = [
            { how: "generate", confirmed: 1, cancelled: 0 },
            { how: "cancel", confirmed: 0, cancelled: 1 },
            { how: "escape", confirmed: 0, cancelled: 1 },
        ]
        for (const c of cases) {
            const dialog = createTemporaryObject(confirm, testCase)
            spy.clear()
            otherSpy.clear()
            spy.target = dialog
            spy.signalName = "confirmed"
            otherSpy.target = dialog
            otherSpy.signalName = "cancelled"
            dialog.open()
            tryCompare(dialog, "opened", true)
            if (c.how === "generate")
                mouseClick(findChild(dialog.contentItem, "confirmGenerate"))
            else if (c.how === "cancel")
                mouseClick(findChild(dialog.contentItem, "confirmCancel"))
            else
                keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false)
            compare(spy.count, c.confirmed, c.how)
            compare(otherSpy.count, c.cancelled, c.how)
        }
    }
}
