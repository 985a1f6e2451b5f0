import QtQuick
import QtTest
import Korvanta

TestCase {
    id: testCase
    name: "PillMenu"
    when: windowShown
    visible: true // a test case is hidden by default, and hidden items get no pointer events
    width: 400
    height: 400

    Component {
        id: leadingSwatch
        ThemeSwatch {
            objectName: "leadingSwatch"
            style: "editorial"
        }
    }

    Component {
        id: fixture
        PillMenu {
            x: 20
            y: 20
            tooltip: "Style"
            glyph: "\ue40a"
            currentValue: "editorial"
            items: [
                { fontFamily: null, label: "Classic", value: "classic", leading: null },
                { fontFamily: "DejaVu Serif", label: "Editorial", value: "editorial", leading: leadingSwatch },
                { label: "Cyber", value: "cyberMono" },
            ]
        }
    }

    SignalSpy {
        id: selectedSpy
        signalName: "selected"
    }

    function init() {
        selectedSpy.clear()
        selectedSpy.target = null
    }

    // The rows live in the popup's own layer, outside the button's items.
    function row(menu: Item, index: int): Item {
        return findChild(findChild(menu, "pillMenuPopup").contentItem, "pillMenuRow_" + index)
    }

    function openMenu(): Item {
        const menu = createTemporaryObject(fixture, testCase)
        selectedSpy.target = menu
        mouseClick(menu)
        tryCompare(menu, "menuOpen", true)
        // The rows are made when the menu first opens; wait until they are laid out.
        tryVerify(() => row(menu, 2) !== null && row(menu, 2).height > 0 && row(menu, 2).y > row(menu, 1).y)
        return menu
    }

    function test_open_marks_current_and_choosing_reports_and_closes() {
        const menu = openMenu()
        const current = row(menu, 1)
        const other = row(menu, 0)

        verify(findChild(current, "pillMenuTick").visible)
        verify(!findChild(other, "pillMenuTick").visible)
        compare(findChild(current, "pillMenuLabel").font.weight, Font.Bold)
        compare(findChild(other, "pillMenuLabel").font.weight, Font.Medium)
        verify(findChild(current, "pillMenuRowBackground").color.a > 0)
        verify(findChild(current, "leadingSwatch") !== null, "the leading element is shown")

        // A row without a family of its own, whether null or absent, uses the theme's.
        compare(findChild(other, "pillMenuLabel").font.family, Theme.fontFamily)
        compare(findChild(row(menu, 2), "pillMenuLabel").font.family, Theme.fontFamily)
        compare(findChild(current, "pillMenuLabel").font.family, "DejaVu Serif")

        // The rows are full width, at least 200 by 40, and sit below the button.
        for (let i = 0; i < 3; ++i) {
            verify(row(menu, i).width >= 200)
            verify(row(menu, i).height >= 40)
            compare(row(menu, i).width, row(menu, 0).width)
        }
        verify(row(menu, 0).mapToItem(menu, 0, 0).y >= menu.height + 6)

        mouseClick(row(menu, 2))
        compare(selectedSpy.count, 1)
        compare(selectedSpy.signalArguments[0][0], "cyberMono")
        tryCompare(menu, "menuOpen", false)
    }

    function test_tap_on_button_while_open_closes_without_choosing() {
        const menu = openMenu()
        mouseClick(menu)
        tryCompare(menu, "menuOpen", false)
        compare(selectedSpy.count, 0)

        mouseClick(menu)
        tryCompare(menu, "menuOpen", true)
    }

    function test_press_outside_closes() {
        const menu = openMenu()
        mouseClick(testCase, 390, 10)
        tryCompare(menu, "menuOpen", false)
        compare(selectedSpy.count, 0)
    }

    // Opened with a click, the current row takes the keyboard without a
    // ring; Up and Down move between the rows, wrapping, and show it; the
    // keyboard goes back where it was when the menu closes.
    function test_keyboard_moves_between_rows_and_the_ring_shows_only_for_it() {
        const menu = openMenu()
        const ring = index => findChild(row(menu, index), "pillMenuRowRing")
        tryVerify(() => row(menu, 1).activeFocus, 1000, "the current row has the keyboard")
        verify(!ring(1).visible, "no ring after a click")
        keyClick(Qt.Key_Down)
        verify(row(menu, 2).activeFocus)
        verify(ring(2).visible, "the keyboard shows its ring")
        keyClick(Qt.Key_Down)
        verify(row(menu, 0).activeFocus, "Down wraps to the first row")
        keyClick(Qt.Key_Up)
        verify(row(menu, 2).activeFocus, "Up wraps to the last row")
        keyClick(Qt.Key_Return)
        compare(selectedSpy.count, 1)
        compare(selectedSpy.signalArguments[0][0], "cyberMono")
        tryCompare(menu, "menuOpen", false)
    }

    function test_opened_from_the_keyboard_the_ring_shows_and_comes_back_to_the_button() {
        const menu = createTemporaryObject(fixture, testCase)
        selectedSpy.target = menu
        menu.forceActiveFocus()
        keyClick(Qt.Key_Space)
        tryCompare(menu, "menuOpen", true)
        tryVerify(() => row(menu, 1) !== null && row(menu, 1).activeFocus)
        verify(findChild(row(menu, 1), "pillMenuRowRing").visible)
        keyClick(Qt.Key_Escape)
        tryCompare(menu, "menuOpen", false)
        tryVerify(() => menu.activeFocus, 1000, "the button has the keyboard again")
    }
}
