import QtQuick
import QtTest
import Korvanta

TestCase {
    id: testCase
    name: "UpdateButton"
    when: windowShown
    visible: true
    width: 320
    height: 160

    Component {
        id: fixture
        UpdateButton {
            width: 300
            label: "Update and restart"
        }
    }

    SignalSpy {
        id: installSpy
        signalName: "installRequested"
    }

    function init() {
        installSpy.clear()
        installSpy.target = null
    }

    function test_press_asks_to_install_unless_installing_data() {
        return [
            { tag: "idle", installing: false, presses: 1 },
            { tag: "installing", installing: true, presses: 0 },
        ]
    }

    function test_press_asks_to_install_unless_installing(data) {
        const button = createTemporaryObject(fixture, testCase, { installing: data.installing })
        installSpy.target = button
        const face = findChild(button, "updateButton")
        mouseClick(face)
        compare(installSpy.count, data.presses)
    }

    function test_error_shows_under_the_button_at_the_trailing_edge() {
        const button = createTemporaryObject(fixture, testCase)
        const face = findChild(button, "updateButton")
        const error = findChild(button, "updateButtonError")
        verify(!error.visible)
        const idleHeight = button.implicitHeight

        button.error = "An update is already in progress."
        button.label = "Try again"
        verify(error.visible)
        compare(error.text, "An update is already in progress.")
        verify(Qt.colorEqual(error.color, Theme.danger))
        compare(error.y, face.y + face.height + 6)
        verify(button.implicitHeight > idleHeight, "the error takes room below the button")
        compare(face.x + face.width, button.width)
        compare(error.horizontalAlignment, Text.AlignRight)
    }

    function test_glyph_follows_the_installation() {
        const button = createTemporaryObject(fixture, testCase)
        const glyph = findChild(button, "updateButtonGlyph")
        verify(!glyph.busy)
        button.installing = true
        verify(glyph.spinning, "no fraction yet: the spinner turns")
        button.glyphProgress = 0.4
        verify(!glyph.spinning)
        compare(glyph.progress, 0.4)
    }
}
