import QtQuick
import QtTest
import Korvanta

TestCase {
    id: testCase
    name: "GlowPulse"
    when: windowShown
    visible: true // a test case is hidden by default, and hidden items get no pointer events
    width: 300
    height: 200

    Component {
        id: fixture
        GlowPulse {
            x: 40
            y: 40
            width: 160
            height: 80
            radius: 22
            Rectangle {
                anchors.fill: parent
                radius: 22
                color: Theme.surface
            }
        }
    }

    function test_intensity_curve_data() {
        return [
            { tag: "no remembered colour", hasColour: false, x: 0.5, running: true, hold: true, expected: 0 },
            { tag: "clock resting at 0", hasColour: true, x: 0, running: false, hold: true, expected: 0 },
            { tag: "end of the rise", hasColour: true, x: 0.15, running: true, hold: false, expected: 1 },
            { tag: "held after the rise", hasColour: true, x: 0.9, running: true, hold: true, expected: 1 },
            { tag: "faded out at the end", hasColour: true, x: 1, running: false, hold: false, expected: 0 },
            { tag: "half way through the fade", hasColour: true, x: 0.575, running: true, hold: false, expected: 0.5 },
        ]
    }

    function test_intensity_curve(data) {
        fuzzyCompare(MotionCurves.glowIntensity(data.hasColour, data.x, data.running, data.hold), data.expected, 1e-3)
    }

    function test_rise_is_quick_and_eased() {
        // Half way through the rise an ease-out is already well past half.
        verify(MotionCurves.glowIntensity(true, 0.075, true, false) > 0.6)
    }

    function test_same_colour_again_while_fading_does_not_restart() {
        const glow = createTemporaryObject(fixture, testCase, { glowColor: Theme.accent })
        tryVerify(() => glow.progress > 0.3)
        const before = glow.progress

        glow.glowColor = undefined
        verify(Qt.colorEqual(glow.rememberedColour, Theme.accent), "clearing keeps the remembered colour")
        verify(glow.progress >= before)
        glow.glowColor = Theme.accent
        verify(glow.progress >= before, "the same colour must not restart the glow")

        glow.glowColor = Theme.success
        verify(glow.progress < before, "a different colour restarts the glow")
        verify(Qt.colorEqual(glow.rememberedColour, Theme.success))
    }

    function test_end_of_clock_data() {
        return [
            { tag: "fades out", hold: false, intensity: 0, glowing: false },
            { tag: "holds", hold: true, intensity: 1, glowing: true },
        ]
    }

    function test_end_of_clock(data) {
        const glow = createTemporaryObject(fixture, testCase, { glowColor: Theme.danger, hold: data.hold })
        tryCompare(glow, "progress", 1, 3000)
        fuzzyCompare(glow.intensity, data.intensity, 1e-6)
        compare(findChild(glow, "glowOuter") !== null, data.glowing)
    }

    function test_created_without_colour_stays_dark_until_one_arrives() {
        const glow = createTemporaryObject(fixture, testCase, { glowColor: "transparent" })
        compare(glow.intensity, 0)
        verify(findChild(glow, "glowOuter") === null)
        glow.glowColor = Theme.accent
        tryVerify(() => glow.intensity > 0.5)
        verify(findChild(glow, "glowOuter") !== null)
    }
}
