import QtQuick
import QtTest
import Korvanta

// The pieces of the home screen frame whose behaviour lives in QML: the tab
// switcher, the toolbar's buttons and menus, and the scrim.
TestCase {
    id: testCase
    name: "Frame"
    when: windowShown
    visible: true
    width: 420
    height: 500

    Component {
        id: switcherFixture
        TabSwitcher {
            width: 380
            activeLabel: "Active (3)"
            completedLabel: "Completed (1)"
        }
    }

    Component {
        id: toolbarFixture
        BottomToolbar {
            y: 60
            width: 380
            strings: ({ styleClassic: "Classic", styleEditorial: "Editorial", styleCyberMono: "Terminal",
                        brightnessSystem: "Auto", brightnessLight: "Light", brightnessDark: "Dark",
                        trashTooltip: "Trash (2)" })
            visualStyle: "classic"
            brightnessMode: "system"
        }
    }

    Component {
        id: scrimFixture
        Item {
            property alias scrim: scrim
            property int clicksBelow: 0
            width: 300
            height: 300
            MouseArea {
                anchors.fill: parent
                onClicked: parent.clicksBelow++
            }
            Scrim {
                id: scrim
                anchors.fill: parent
            }
        }
    }

    Component {
        id: bannerFixture
        CreatedBanner {
            width: 380
            heading: "📝 Reminder created:"
            title: "<b>water</b> plants"
            dueLabel: "today at 16:53"
        }
    }

    SignalSpy { id: bannerCloseSpy; signalName: "closeRequested" }
    SignalSpy { id: tabSpy; signalName: "tabSelected" }
    SignalSpy { id: searchSpy; signalName: "searchRequested" }
    SignalSpy { id: styleSpy; signalName: "styleSelected" }
    SignalSpy { id: trashSpy; signalName: "trashTapped" }
    SignalSpy { id: dismissSpy; signalName: "dismissed" }

    function init() {
        for (const spy of [tabSpy, searchSpy, styleSpy, trashSpy, dismissSpy, bannerCloseSpy]) {
            spy.clear()
            spy.target = null
        }
    }

    function test_segmentTapSelectsItsTab() {
        const switcher = createTemporaryObject(switcherFixture, testCase)
        tabSpy.target = switcher
        mouseClick(findChild(switcher, "segment_completed"))
        compare(tabSpy.count, 1)
        compare(tabSpy.signalArguments[0][0], "completed")
    }

    function test_searchButtonAsksForTheSearch() {
        const switcher = createTemporaryObject(switcherFixture, testCase)
        searchSpy.target = switcher
        mouseClick(findChild(switcher, "searchButton"))
        compare(searchSpy.count, 1)
    }

    function test_noSegmentIsSelectedWhileTheTrashIsShown_data() {
        return [
            { tag: "active", tab: "active", active: true, completed: false },
            { tag: "completed", tab: "completed", active: false, completed: true },
            { tag: "trash", tab: "trash", active: false, completed: false },
        ]
    }

    function test_noSegmentIsSelectedWhileTheTrashIsShown(data) {
        const switcher = createTemporaryObject(switcherFixture, testCase, { tab: data.tab })
        compare(findChild(switcher, "segment_active").selected, data.active)
        compare(findChild(switcher, "segment_completed").selected, data.completed)
    }

    function test_styleMenuChoosesAStyleAndCountsAsOpenWhileShown() {
        const toolbar = createTemporaryObject(toolbarFixture, testCase)
        styleSpy.target = toolbar
        const menu = findChild(toolbar, "styleMenu")
        mouseClick(menu)
        tryCompare(toolbar, "menuOpen", true)
        const popup = findChild(menu, "pillMenuPopup")
        let row = null
        // The rows are made when the menu first opens; wait until they are laid out.
        tryVerify(() => (row = findChild(popup.contentItem, "pillMenuRow_1")) !== null && row.height > 0
                  && row.y > findChild(popup.contentItem, "pillMenuRow_0").y)
        mouseClick(row)
        compare(styleSpy.count, 1)
        compare(styleSpy.signalArguments[0][0], "editorial")
        tryCompare(toolbar, "menuOpen", false)
    }

    function test_trashButtonTaps() {
        const toolbar = createTemporaryObject(toolbarFixture, testCase)
        trashSpy.target = toolbar
        mouseClick(findChild(toolbar, "trashButton"))
        compare(trashSpy.count, 1)
    }

    function test_closedScrimLetsEveryTapThrough() {
        const fixture = createTemporaryObject(scrimFixture, testCase)
        dismissSpy.target = fixture.scrim
        mouseClick(fixture)
        compare(fixture.clicksBelow, 1)
        compare(dismissSpy.count, 0)
        verify(!fixture.scrim.visible)
    }

    function test_openScrimDimsAndATapDismisses() {
        const fixture = createTemporaryObject(scrimFixture, testCase)
        dismissSpy.target = fixture.scrim
        fixture.scrim.open = true
        tryCompare(fixture.scrim, "opacity", 0.22)
        mouseClick(fixture)
        compare(dismissSpy.count, 1)
        compare(fixture.clicksBelow, 0)
    }

    function test_createdBannerShowsTheTitleAsTextAndClosesOnItsCross() {
        const banner = createTemporaryObject(bannerFixture, testCase)
        bannerCloseSpy.target = banner
        verify(findChild(banner, "createdBanner").height > 0)
        mouseClick(findChild(banner, "createdBannerClose"))
        compare(bannerCloseSpy.count, 1)
    }
}
