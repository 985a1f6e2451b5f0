import QtQuick
import QtTest
import Korvanta

TestCase {
    id: testCase
    name: "SuccessBurst"
    when: windowShown
    visible: true // a test case is hidden by default, and hidden items get no pointer events
    width: 200
    height: 200

    Rectangle {
        id: backdrop
        anchors.fill: parent
        color: "white"
    }

    Component {
        id: painterFixture
        BurstPainter {
            x: 20
            y: 20
            width: 20 * overdraw
            height: width
            color: "#ff0000"
        }
    }

    Component {
        id: burstFixture
        SuccessBurst {
            x: 80
            y: 80
            size: 20
            color: "#ff0000"
        }
    }

    // How many pixels of the item differ from the white backdrop.
    function inkedPixels(item: Item): int {
        const image = grabImage(item)
        let inked = 0
        for (let y = 0; y < image.height; ++y) {
            for (let x = 0; x < image.width; ++x) {
                if (!Qt.colorEqual(image.pixel(x, y), "white"))
                    ++inked
            }
        }
        return inked
    }

    function test_painter_frames_data() {
        return [
            { tag: "first frame is empty", progress: 0, drawn: false },
            { tag: "middle frame draws", progress: 0.5, drawn: true },
            { tag: "almost done still draws", progress: 0.98, drawn: true },
            { tag: "last frame is empty", progress: 1, drawn: false },
        ]
    }

    function test_painter_frames(data) {
        const painter = createTemporaryObject(painterFixture, testCase, { progress: data.progress })
        waitForRendering(painter)
        compare(inkedPixels(painter) > 0, data.drawn)
    }

    function test_rays_stay_inside_the_painted_area() {
        // The widest frame: the stroke is thin late on, the reach greatest.
        const painter = createTemporaryObject(painterFixture, testCase, { progress: 0.999 })
        waitForRendering(painter)
        const image = grabImage(painter)
        for (let i = 0; i < image.width; ++i) {
            verify(Qt.colorEqual(image.pixel(i, 0), "white"))
            verify(Qt.colorEqual(image.pixel(0, i), "white"))
        }
    }

    function test_burst_plays_once_then_draws_nothing() {
        const burst = createTemporaryObject(burstFixture, testCase)
        verify(burst.progress < 1)
        tryCompare(burst, "progress", 1)
        waitForRendering(burst)
        compare(inkedPixels(testCase), 0)
    }
}
