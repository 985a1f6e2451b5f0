import QtQuick
import QtTest
import Korvanta

TestCase {
    id: testCase
    name: "SizeReporter"
    when: windowShown
    visible: true // a test case is hidden by default, and hidden items get no pointer events
    width: 300
    height: 200

    Component {
        id: fixture
        SizeReporter {
            Rectangle {
                objectName: "child"
                width: 80
                height: 20
                color: "steelblue"
            }
        }
    }

    SignalSpy {
        id: reportedSpy
        signalName: "sizeReported"
    }

    function init() {
        reportedSpy.clear()
        reportedSpy.target = null
    }

    function lastReport(): var {
        const args = reportedSpy.signalArguments[reportedSpy.count - 1]
        return [args[0], args[1]]
    }

    // Lets a few frames go by, so a late or repeated report would show.
    function settle(reporter: Item): void {
        for (let i = 0; i < 3; ++i) {
            reporter.Window.window.update()
            waitForRendering(reporter)
            wait(20)
        }
    }

    function test_reports_once_per_size_change() {
        const reporter = createTemporaryObject(fixture, testCase)
        reportedSpy.target = reporter
        tryCompare(reportedSpy, "count", 1)
        compare(lastReport(), [80, 20])
        settle(reporter)
        compare(reportedSpy.count, 1, "an unchanged size is not reported again")

        const child = findChild(reporter, "child")
        child.width = 120
        child.height = 30
        compare(reportedSpy.count, 1, "never reported from inside the change itself")
        tryCompare(reportedSpy, "count", 2)
        compare(lastReport(), [120, 30])
        settle(reporter)
        compare(reportedSpy.count, 2)

        // Changed and changed back before a frame: nothing new to report.
        child.width = 140
        child.width = 120
        settle(reporter)
        compare(reportedSpy.count, 2)
    }
}
