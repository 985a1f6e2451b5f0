import QtQuick
import QtQuick.Controls.Basic
import Korvanta

// No "pragma ComponentBehavior: Bound" here: the calendar grid of this Qt
// version sets context properties on its cells, which a bound delegate
// refuses with a warning per cell.

// A month calendar to choose one day between `earliest` and `latest`
// (inclusive); days outside are shown faded and cannot be chosen. The
// keyboard moves a cursor day (arrows: a day or a week, Page Up / Page Down:
// a month; it stops at the ends of the range), Enter chooses it and Escape
// gives up. Dates are {year, month (1–12), day}.
Item {
    id: root

    property var selected: ({ year: 2000, month: 1, day: 1 })
    property var earliest: ({ year: 1, month: 1, day: 1 })
    property var latest: ({ year: 9999, month: 12, day: 31 })
    /// The locale naming the months and weekdays ("ru_RU").
    property string localeName: "en_US"
    /// What a reader calls the parts: datePicker, previousMonth, nextMonth.
    property var spoken: ({})

    signal chosen(int year, int month, int day)
    signal cancelled()

    readonly property real cellSize: 38
    readonly property real dayDiameter: 34
    readonly property real headerHeight: 40
    readonly property real cursorBorderWidth: 1.6
    readonly property real outOfRangeOpacity: 0.35

    /// The day the keyboard is on, and the month on show.
    property int cursorYear
    property int cursorMonth
    property int cursorDay
    property int shownYear
    property int shownMonth

    readonly property var locale: Qt.locale(root.localeName)
    readonly property int earliestKey: root.key(root.earliest.year, root.earliest.month, root.earliest.day)
    readonly property int latestKey: root.key(root.latest.year, root.latest.month, root.latest.day)
    readonly property int shownKey: root.key(root.shownYear, root.shownMonth, 1)

    function key(year: int, month: int, day: int): int {
        return year * 10000 + month * 100 + day
    }
    function isChoosable(year: int, month: int, day: int): bool {
        const k = root.key(year, month, day)
        return k >= root.earliestKey && k <= root.latestKey
    }
    /// Puts the cursor and the month on show back on the selected day.
    function reset(): void {
        root.setCursor(root.selected.year, root.selected.month, root.selected.day)
    }
    function setCursor(year: int, month: int, day: int): void {
        let k = root.key(year, month, day)
        let to = { year: year, month: month, day: day }
        if (k < root.earliestKey)
            to = root.earliest
        else if (k > root.latestKey)
            to = root.latest
        root.cursorYear = to.year
        root.cursorMonth = to.month
        root.cursorDay = to.day
        root.shownYear = to.year
        root.shownMonth = to.month
    }
    function moveCursor(days: int): void {
        // Noon keeps a clock change at midnight from shifting the day.
        const moved = new Date(root.cursorYear, root.cursorMonth - 1, root.cursorDay + days, 12)
        root.setCursor(moved.getFullYear(), moved.getMonth() + 1, moved.getDate())
    }
    function moveCursorByMonths(months: int): void {
        const first = new Date(root.cursorYear, root.cursorMonth - 1 + months, 1, 12)
        const lastDay = new Date(first.getFullYear(), first.getMonth() + 1, 0, 12).getDate()
        root.setCursor(first.getFullYear(), first.getMonth() + 1, Math.min(root.cursorDay, lastDay))
    }
    function showMonth(months: int): void {
        const first = new Date(root.shownYear, root.shownMonth - 1 + months, 1, 12)
        root.shownYear = first.getFullYear()
        root.shownMonth = first.getMonth() + 1
    }
    function choose(year: int, month: int, day: int): void {
        if (root.isChoosable(year, month, day))
            root.chosen(year, month, day)
    }

    implicitWidth: 7 * root.cellSize
    implicitHeight: column.implicitHeight
    focus: true

    /// A day as a reader says it: "Monday 4 January 2027".
    function spokenDay(year: int, month: int, day: int): string {
        return new Date(year, month - 1, day, 12).toLocaleDateString(root.locale, "dddd d MMMM yyyy")
    }

    // The keyboard is on the grid as a whole; the reader hears the day the
    // cursor is on as the grid's name, so every move is spoken.
    Accessible.role: Accessible.Table
    Accessible.name: root.spokenDay(root.cursorYear, root.cursorMonth, root.cursorDay)
    Accessible.description: root.spoken.datePicker ?? ""
    Accessible.focusable: true
    onSelectedChanged: root.reset()
    Component.onCompleted: root.reset()

    Keys.onPressed: event => {
        switch (event.key) {
        case Qt.Key_Left: root.moveCursor(-1); break
        case Qt.Key_Right: root.moveCursor(1); break
        case Qt.Key_Up: root.moveCursor(-7); break
        case Qt.Key_Down: root.moveCursor(7); break
        case Qt.Key_PageUp: root.moveCursorByMonths(-1); break
        case Qt.Key_PageDown: root.moveCursorByMonths(1); break
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Space:
            root.choose(root.cursorYear, root.cursorMonth, root.cursorDay)
            break
        case Qt.Key_Escape: root.cancelled(); break
        default: return
        }
        event.accepted = true
    }

    Column {
        id: column
        width: parent.width

        Item {
            width: parent.width
            height: root.headerHeight

            ComposerIconButton {
                objectName: "previousMonth"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                glyph: "\ue5cb"
                accessibleName: root.spoken.previousMonth ?? ""
                color: Theme.textPrimary
                enabled: root.shownKey > root.key(root.earliest.year, root.earliest.month, 1)
                opacity: enabled ? 1 : root.outOfRangeOpacity
                onClicked: root.showMonth(-1)
            }
            Text {
                objectName: "monthTitle"
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: {
                    const name = root.locale.standaloneMonthName(root.shownMonth - 1, Locale.LongFormat)
                    return name.charAt(0).toUpperCase() + name.slice(1) + " " + root.shownYear
                }
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Bold
            }
            ComposerIconButton {
                objectName: "nextMonth"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                glyph: "\ue5cc"
                accessibleName: root.spoken.nextMonth ?? ""
                color: Theme.textPrimary
                enabled: root.shownKey < root.key(root.latest.year, root.latest.month, 1)
                opacity: enabled ? 1 : root.outOfRangeOpacity
                onClicked: root.showMonth(1)
            }
        }

        DayOfWeekRow {
            width: parent.width
            locale: root.locale
            spacing: 0
            padding: 0
            delegate: Text {
                required property string shortName
                text: shortName
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }

        MonthGrid {
            id: grid
            objectName: "monthGrid"
            width: parent.width
            month: root.shownMonth - 1
            year: root.shownYear
            locale: root.locale
            spacing: 0
            padding: 0

            delegate: Item {
                id: cell
                required property int day
                required property int month
                required property int year
                required property bool today
                readonly property bool inMonth: cell.month === grid.month
                readonly property bool choosable: cell.inMonth
                    && root.isChoosable(cell.year, cell.month + 1, cell.day)
                readonly property bool isSelected: cell.inMonth && cell.year === root.selected.year
                    && cell.month + 1 === root.selected.month && cell.day === root.selected.day
                readonly property bool isCursor: cell.inMonth && cell.year === root.cursorYear
                    && cell.month + 1 === root.cursorMonth && cell.day === root.cursorDay

                objectName: cell.inMonth ? "day_" + cell.day : ""
                Accessible.role: Accessible.Cell
                Accessible.name: cell.inMonth ? root.spokenDay(cell.year, cell.month + 1, cell.day) : ""
                Accessible.selectable: cell.choosable
                Accessible.selected: cell.isSelected
                Accessible.ignored: !cell.inMonth
                implicitWidth: root.cellSize
                implicitHeight: root.cellSize

                Rectangle {
                    anchors.centerIn: parent
                    width: root.dayDiameter
                    height: root.dayDiameter
                    radius: width / 2
                    visible: cell.inMonth
                    color: cell.isSelected ? Theme.accent
                         : dayHover.hovered && cell.choosable ? Qt.alpha(Theme.accent, 0.12) : "transparent"
                    border.color: cell.isCursor ? Theme.accent : cell.today ? Theme.border : "transparent"
                    border.width: cell.isCursor ? root.cursorBorderWidth : Theme.borderWidth
                }
                Text {
                    anchors.centerIn: parent
                    visible: cell.inMonth
                    text: cell.day
                    textFormat: Text.PlainText
                    color: cell.isSelected ? Theme.onAccent : cell.choosable ? Theme.textPrimary : Theme.textSecondary
                    opacity: cell.choosable ? 1 : root.outOfRangeOpacity
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: cell.isSelected || cell.today ? Font.Bold : Font.Normal
                }
                // A mouse area, not a tap handler: the tap closes the popup
                // around the picker, and a handler's grab would outlive it.
                MouseArea {
                    id: dayHover
                    readonly property bool hovered: dayHover.containsMouse
                    anchors.fill: parent
                    enabled: cell.choosable
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.choose(cell.year, cell.month + 1, cell.day)
                }
            }
        }
    }
}
