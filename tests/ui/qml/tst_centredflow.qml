import QtQuick
import QtTest
import Korvanta

// Chips in rows that wrap and are centred: the empty state's sample prompts
// and the composer's presets.
TestCase {
    id: testCase
    name: "CentredFlow"
    when: windowShown
    visible: true
    width: 420
    height: 400

    Component {
        id: samples
        EmptySection {
            width: 380
            kind: "active"
            text: "Nothing yet. Try “in an hour lunch” 🙂"
            samples: ["“call mom tomorrow at 9”", "“check email in 30 minutes”", "“report on Friday evening”"]
        }
    }

    Component {
        id: flow
        CentredFlow {
            width: 300
            Repeater {
                model: [120, 100, 90, 310]
                delegate: Rectangle {
                    required property int modelData
                    required property int index
                    objectName: "box" + index
                    width: modelData
                    height: 20
                }
            }
        }
    }

    function test_rowsWrapWhereTheNextDoesNotFitAndAreCentred() {
        const f = createTemporaryObject(flow, testCase)
        const box = i => findChild(f, "box" + i)
        tryCompare(f, "implicitHeight", 3 * 20 + 2 * 8)
        // 120 + 8 + 100 fit in 300; the 90 does not and opens the next row.
        compare(box(0).y, box(1).y)
        compare(box(0).x, (300 - 228) / 2)
        verify(box(2).y > box(0).y)
        compare(box(2).x, (300 - 90) / 2)
        // Wider than the flow: a row of its own, at the left edge.
        verify(box(3).y > box(2).y)
        compare(box(3).x, 0)
    }

    function test_samplePromptsShareARowWhenTwoFit() {
        const section = createTemporaryObject(samples, testCase)
        const chip = i => findChild(section, "sample_" + i)
        tryVerify(() => chip(0).width > 0 && chip(1).x > 0)
        compare(chip(0).y, chip(1).y, "the first two share the first row")
        const row = findChild(section, "samples")
        const left = chip(0).x
        const right = row.width - (chip(1).x + chip(1).width)
        verify(Math.abs(left - right) <= 1, "the row is centred: " + left + " and " + right + " px either side")
    }
}
