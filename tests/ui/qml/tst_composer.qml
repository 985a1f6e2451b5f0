import QtQuick
import QtTest
import Korvanta

// What the composer card decides by itself: which controls it shows in the
// closed and the open form, that Enter and the buttons ask for a create only
// when one is possible, what typing reports, and that every create replays
// the burst.
TestCase {
    id: testCase
    name: "Composer"
    when: windowShown
    visible: true
    width: 420
    height: 640

    Component {
        id: fixture
        Composer {
            width: 380
            ready: true
            hintText: "What and when?"
            createLabel: "Create"
            strings: ({ newReminder: "New reminder", collapse: "Collapse", create: "Create",
                        openFullScreen: "Open full screen", presetsCaption: "⚡ Quick presets",
                        whatToRemind: "What to remind about?" })
            presets: ["in 15 minutes", "in 30 minutes", "in 1 hour", "tomorrow at 9am"]
        }
    }

    SignalSpy { id: createSpy; signalName: "createRequested" }
    SignalSpy { id: editSpy; signalName: "edited" }
    SignalSpy { id: presetSpy; signalName: "presetChosen" }
    SignalSpy { id: sizeSpy; signalName: "sizeReported" }
    SignalSpy { id: clearSpy; signalName: "clearRequested" }

    function init() {
        for (const spy of [createSpy, editSpy, presetSpy, sizeSpy, clearSpy]) {
            spy.clear()
            spy.target = null
        }
    }

    function make(props: var): Item {
        const composer = createTemporaryObject(fixture, testCase, props)
        createSpy.target = composer
        editSpy.target = composer
        presetSpy.target = composer
        sizeSpy.target = composer
        clearSpy.target = composer
        return composer
    }

    function test_sendButtonShowsOnlyWhileCreatingIsPossibleAndTheComposerIsClosed() {
        const composer = make({ text: "call mom", canCreate: false })
        const send = findChild(composer, "sendButton")
        tryCompare(send, "visible", false)

        composer.canCreate = true
        tryCompare(send, "visible", true)
        tryCompare(send, "shown", 1)
        mouseClick(send)
        compare(createSpy.count, 1)

        composer.open = true
        compare(send.visible, false, "the open form has its own create button")
        composer.open = false
        composer.canCreate = false
        tryCompare(send, "visible", false)
    }

    function test_enterInEitherFieldAsksForACreate() {
        const composer = make({ text: "tomorrow at 9", hasParse: true, missingTitle: true })
        composer.focusInput()
        keyClick(Qt.Key_Return)
        compare(createSpy.count, 1)

        const second = findChild(composer, "secondField")
        verify(second.visible)
        second.forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(createSpy.count, 2)
    }

    function test_typingReportsTextAndCursorAndTheModelPlacesTheCursor() {
        const composer = make({})
        composer.focusInput()
        keyClick("a")
        keyClick("-")
        keyClick("-")
        compare(editSpy.count, 3)
        compare(editSpy.signalArguments[2][0], "a--")
        compare(editSpy.signalArguments[2][1], 3)

        // The frame hands the folded text back and places the cursor.
        composer.text = "a—"
        composer.placeCursor(2)
        keyClick("b")
        compare(editSpy.signalArguments[3][0], "a—b")
        composer.placeCursor(99)
        compare(findChild(composer, "composerField").cursorPosition, 3)
    }

    function test_openFormShowsHeaderPresetsAndCreateButtonInsteadOfTheLineButtons() {
        const composer = make({ text: "call mom", canCreate: true })
        for (const name of ["composerHeader", "presetArea", "createButton"])
            compare(findChild(composer, name).visible, false, name + " while closed")
        verify(findChild(composer, "fullScreenButton").visible)

        composer.open = true
        composer.height = 560
        for (const name of ["composerHeader", "presetArea", "createButton"])
            verify(findChild(composer, name).visible, name + " while open")
        compare(findChild(composer, "fullScreenButton").visible, false)

        // The open form is laid out at the next polish, and a frame already
        // on its way may be swapped before that; until then the chip can lie
        // outside the clipped preset area, where a click does not reach it.
        const chip = findChild(composer, "presetChip_2")
        const area = findChild(composer, "presetArea")
        tryVerify(() => {
            const top = chip.mapToItem(area, 0, 0).y
            return top >= 0 && top + chip.height <= area.height
        }, 5000, "the chip lies inside the preset area")
        mouseClick(chip)
        compare(presetSpy.count, 1)
        compare(presetSpy.signalArguments[0][0], 2)
    }

    function test_createButtonIsDimmedAndInertWhileNothingCanBeCreated() {
        const composer = make({ text: "   ", open: true, height: 560 })
        const button = findChild(composer, "createButton")
        tryCompare(button, "opacity", composer.dimmedOpacity)
        mouseClick(button)
        compare(createSpy.count, 0)

        composer.text = "call mom"
        composer.canCreate = true
        tryCompare(button, "opacity", 1)
        mouseClick(button)
        compare(createSpy.count, 1)
    }

    function test_clearButtonOnlyForTextThatIsNotBlank() {
        const composer = make({ text: "  " })
        const clear = findChild(composer, "clearButton")
        compare(clear.visible, false)
        composer.text = "x"
        verify(clear.visible)
        mouseClick(clear)
        compare(clearSpy.count, 1)
    }

    function test_previewOrNoTimeBoxFollowTheParse() {
        const composer = make({ text: "buy <b>milk</b>", noTime: true, noTimeText: "⏱ No time detected" })
        verify(findChild(composer, "noTimeBox").visible)
        compare(findChild(composer, "previewBox").visible, false)

        composer.hasParse = true
        composer.noTime = false
        composer.previewTitle = "buy <b>milk</b>"
        composer.dueLabel = "today at 10:00"
        composer.relativeText = "in 2 h"
        verify(findChild(composer, "previewBox").visible)
        compare(findChild(composer, "noTimeBox").visible, false)
        compare(findChild(composer, "secondField").visible, false)
        // The user's text is shown as typed, never read as markup.
        verify(findChild(composer, "previewText").text.indexOf("&lt;b&gt;milk&lt;/b&gt;") >= 0)
    }

    function test_everyCreateReplaysTheBurst() {
        const composer = make({})
        compare(findChild(composer, "successBurst"), null)
        composer.createdCounter = 1
        const first = findChild(composer, "successBurst")
        verify(first !== null)
        composer.createdCounter = 2
        const second = findChild(composer, "successBurst")
        verify(second !== null)
        verify(second !== first, "a new burst for the second create")
        compare(second.progress < 1, true, "the new burst starts from the beginning")
    }

    function test_closedCardReportsItsNaturalHeight() {
        const composer = make({ text: "call mom" })
        tryVerify(() => sizeSpy.count > 0)
        const reported = sizeSpy.signalArguments[sizeSpy.count - 1]
        compare(reported[1], composer.implicitHeight)

        composer.hasParse = true
        composer.previewTitle = "call mom"
        composer.dueLabel = "tomorrow at 09:00"
        composer.relativeText = "in 1 d"
        tryVerify(() => sizeSpy.signalArguments[sizeSpy.count - 1][1] > reported[1],
                  1000, "the preview makes the card taller")
    }

    function test_noReportWhileOpenOrClosingThenTheNaturalHeightOnce() {
        const composer = make({ text: "" })
        tryVerify(() => sizeSpy.count > 0)
        const closedHeight = sizeSpy.signalArguments[sizeSpy.count - 1][1]
        composer.open = true
        composer.height = 600
        wait(50)
        composer.open = false
        composer.closing = true
        composer.height = 300 // the frame's animation, on its way down
        wait(50)
        const during = sizeSpy.count
        composer.height = closedHeight
        composer.closing = false
        wait(50)
        for (let i = 0; i < sizeSpy.count; ++i)
            compare(sizeSpy.signalArguments[i][1], closedHeight, "report " + i)
        compare(sizeSpy.count, during, "the natural height did not change: nothing new to report")
    }

    TextMetrics {
        id: relativeMetrics
    }

    // Whatever the width, the parenthesised relative time ends the text
    // whole: the last line is at least as wide as the unit itself.
    function test_previewKeepsItsRelativeTimeOnOneLine_data() {
        return [
            { tag: "en", relative: "in 13 h 31 m" },
            { tag: "ru", relative: "через 19 ч 52 мин" },
            { tag: "fr", relative: "dans 19 h 52 min" },
        ]
    }
    function test_previewKeepsItsRelativeTimeOnOneLine(data) {
        const composer = make({ text: "call", hasParse: true, previewTitle: "call the plumber about the kitchen",
                                dueLabel: "tomorrow at 09:00", relativeText: data.relative })
        const preview = findChild(composer, "previewText")
        relativeMetrics.font = Qt.font({ family: preview.font.family, pixelSize: preview.font.pixelSize, italic: true })
        relativeMetrics.text = "(" + data.relative + ")"
        let lastLine = 0
        const record = line => { lastLine = line.implicitWidth }
        preview.lineLaidOut.connect(record)
        let wrapped = 0
        for (let width = 220; width <= 420; width += 7) {
            composer.width = width
            preview.forceLayout()
            if (preview.lineCount < 2)
                continue
            ++wrapped
            verify(lastLine >= relativeMetrics.advanceWidth - 1,
                   "at " + width + ": last line " + lastLine + " < " + relativeMetrics.advanceWidth)
        }
        preview.lineLaidOut.disconnect(record)
        verify(wrapped > 3, "the sweep made the preview wrap")
    }

    function test_aLongHintWrapsInsteadOfBeingCut() {
        const composer = make({ text: "", hintText: "What and when? — “tomorrow at 9 call mom”" })
        composer.width = 300
        const hint = findChild(composer, "composerHint")
        tryVerify(() => hint.lineCount === 2)
        compare(hint.truncated, false)
        verify(findChild(composer, "composerField").height >= hint.implicitHeight)
    }
}
