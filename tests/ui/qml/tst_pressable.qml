import QtQuick
import QtTest
import Korvanta

TestCase {
    id: testCase
    name: "Pressable"
    when: windowShown
    visible: true // a test case is hidden by default, and hidden items get no pointer events
    width: 400
    height: 400

    Component {
        id: fixture
        Pressable {
            id: pressable
            property int clicks: 0
            x: 20
            y: 20
            width: 100
            height: 60
            MouseArea {
                objectName: "inner"
                anchors.fill: parent
                onClicked: pressable.clicks++
            }
        }
    }

    function scaleOf(pressable: Item): real {
        return findChild(pressable, "inner").parent.scale
    }

    function test_release_data() {
        return [
            { tag: "inside: the inner tap still fires", pressedScale: 0.94, x: 60, y: 40, clicks: 1 },
            { tag: "dragged off and released elsewhere", pressedScale: 0.88, x: 300, y: 300, clicks: 0 },
        ]
    }

    function test_release(data) {
        const pressable = createTemporaryObject(fixture, testCase, { pressedScale: data.pressedScale })
        mousePress(pressable, 50, 30)
        verify(pressable.pressed)
        tryVerify(() => Math.abs(scaleOf(pressable) - data.pressedScale) < 1e-6)

        mouseMove(pressable, data.x, data.y)
        verify(pressable.pressed, "a press dragged off is still held")
        mouseRelease(pressable, data.x, data.y)

        verify(!pressable.pressed)
        compare(pressable.clicks, data.clicks)
        tryVerify(() => Math.abs(scaleOf(pressable) - 1) < 1e-6)
    }
}
