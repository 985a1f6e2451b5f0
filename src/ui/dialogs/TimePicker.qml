pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Korvanta

// Two wheels to choose a time of day on the 24-hour clock: hours 00–23 and
// minutes 00–59, both wrapping round. The keyboard works on one wheel at a
// time (Left / Right / Tab switch): Up and Down turn it, Enter chooses the
// time shown and Escape gives up.
Item {
    id: root

    /// The time the wheels start at.
    property int hour: 0
    property int minute: 0
    /// What a reader calls the parts: timePicker, hours, minutes.
    property var spoken: ({})

    signal chosen(int hour, int minute)
    signal cancelled()

    readonly property real wheelWidth: 64
    readonly property real rowHeight: 36
    readonly property int visibleRows: 5
    readonly property real activeMarkHeight: 2

    /// The wheel the keyboard turns: 0 hours, 1 minutes.
    property int activeWheel: 0
    readonly property int shownHour: hours.currentIndex
    readonly property int shownMinute: minutes.currentIndex

    function reset(): void {
        hours.currentIndex = root.hour
        minutes.currentIndex = root.minute
        root.activeWheel = 0
    }
    function turn(steps: int): void {
        const wheel = root.activeWheel === 0 ? hours : minutes
        wheel.currentIndex = (wheel.currentIndex + steps + wheel.count) % wheel.count
    }
    function accept(): void {
        root.chosen(hours.currentIndex, minutes.currentIndex)
    }

    implicitWidth: wheels.implicitWidth + 48
    implicitHeight: root.rowHeight * root.visibleRows
    focus: true

    readonly property string shownTime: String(root.shownHour).padStart(2, "0") + ":"
                                        + String(root.shownMinute).padStart(2, "0")
    // The keyboard turns one wheel at a time; the reader hears that wheel
    // and the time shown, and again at every turn.
    Accessible.role: Accessible.SpinBox
    Accessible.name: (root.activeWheel === 0 ? root.spoken.hours ?? "" : root.spoken.minutes ?? "") + ", "
                     + root.shownTime
    Accessible.description: root.spoken.timePicker ?? ""
    Accessible.focusable: true
    onHourChanged: hours.currentIndex = root.hour
    onMinuteChanged: minutes.currentIndex = root.minute
    Component.onCompleted: root.reset()

    Keys.onPressed: event => {
        switch (event.key) {
        case Qt.Key_Up: root.turn(-1); break
        case Qt.Key_Down: root.turn(1); break
        case Qt.Key_Left: root.activeWheel = 0; break
        case Qt.Key_Right: root.activeWheel = 1; break
        case Qt.Key_Tab:
        case Qt.Key_Backtab:
            root.activeWheel = 1 - root.activeWheel
            break
        case Qt.Key_Return:
        case Qt.Key_Enter:
            root.accept()
            break
        case Qt.Key_Escape: root.cancelled(); break
        default: return
        }
        event.accepted = true
    }

    // The band marking the row that will be chosen.
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: root.rowHeight
        radius: Theme.radiusSmall
        color: Theme.surfaceMuted
    }

    component Wheel: Tumbler {
        id: wheel
        /// 0 for hours, 1 for minutes.
        required property int wheelIndex

        width: root.wheelWidth
        height: root.height
        visibleItemCount: root.visibleRows
        wrap: true
        focusPolicy: Qt.NoFocus
        // The picker speaks for its wheels.
        Accessible.ignored: true
        onMovingChanged: if (wheel.moving) root.activeWheel = wheel.wheelIndex

        // Explicit: inside an inline component the delegate is not wrapped by itself.
        delegate: Component {
            Text {
                id: label
                required property var modelData
                required property int index
                text: String(label.modelData).padStart(2, "0")
                textFormat: Text.PlainText
                color: Theme.textPrimary
                opacity: 1.0 - Math.abs(label.Tumbler.displacement) / (root.visibleRows / 2 + 0.5)
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: Math.abs(label.Tumbler.displacement) < 0.5 ? Font.Bold : Font.Normal
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter

                TapHandler {
                    onTapped: {
                        root.activeWheel = wheel.wheelIndex
                        wheel.currentIndex = label.index
                    }
                }
            }
        }

        Rectangle {
            objectName: "activeMark"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: root.rowHeight / 2 - 4
            width: root.wheelWidth / 2
            height: root.activeMarkHeight
            radius: height / 2
            color: Theme.accent
            visible: root.activeWheel === wheel.wheelIndex
        }
    }

    Row {
        id: wheels
        anchors.horizontalCenter: parent.horizontalCenter
        height: parent.height

        Wheel {
            id: hours
            objectName: "hourWheel"
            wheelIndex: 0
            model: 24
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: ":"
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.weight: Font.Bold
        }
        Wheel {
            id: minutes
            objectName: "minuteWheel"
            wheelIndex: 1
            model: 60
        }
    }
}
