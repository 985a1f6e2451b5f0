import QtQuick
import QtTest
import Korvanta

TestCase {
    id: testCase
    name: "UpdateBanner"
    when: windowShown
    visible: true
    width: 400
    height: 300

    Component {
        id: fixture
        UpdateBanner {
            width: 376
            heading: "New version available: v1.4.3"
            versionChange: "1.4.2 → 1.4.3"
        }
    }

    SignalSpy {
        id: spy
    }

    function test_notes_line_only_with_notes_and_at_most_two_lines() {
        const banner = createTemporaryObject(fixture, testCase)
        const notes = findChild(banner, "updateBannerNotes")
        verify(!notes.visible)
        const bare = banner.implicitHeight

        banner.notes = "Faster start. ".repeat(40)
        verify(notes.visible)
        compare(notes.lineCount, 2)
        verify(notes.truncated, "longer notes end in an ellipsis")
        tryVerify(() => banner.implicitHeight > bare, 1000, "the notes line takes room")
    }

    function test_controls_send_their_intent_data() {
        return [
            { tag: "close cross", control: "updateBannerClose", signal: "closeRequested" },
            { tag: "install button", control: "updateButton", signal: "installRequested" },
        ]
    }

    function test_controls_send_their_intent(data) {
        const banner = createTemporaryObject(fixture, testCase, { buttonLabel: "Update and restart" })
        spy.target = banner
        spy.signalName = data.signal
        spy.clear()
        mouseClick(findChild(banner, data.control))
        compare(spy.count, 1)
    }
}
