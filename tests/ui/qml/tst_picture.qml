import QtQuick
import QtTest
import Korvanta

// What floats over the list is drawn from a picture of itself: it must look
// exactly as when drawn directly, shadows and glows included, in every
// style and brightness.
TestCase {
    id: testCase
    name: "Picture"
    when: windowShown
    visible: true
    width: 440
    height: 300

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Component {
        id: toolbar
        BottomToolbar {
            strings: ({ trashTooltip: "Trash" })
            overdue: 2
            today: 3
            later: 14
        }
    }
    Component {
        id: switcher
        TabSwitcher {
            activeLabel: "Active (3)"
            completedLabel: "Completed (1)"
        }
    }
    Component {
        id: search
        SearchField {
            text: "plants"
            hint: "Search"
        }
    }
    Component {
        id: composer
        Composer {
            ready: true
            text: "call mom tomorrow at 9"
            hasParse: true
            previewTitle: "call mom"
            dueLabel: "tomorrow at 09:00"
            relativeText: "in 14 hours"
            canCreate: true
            hintText: "What and when?"
            createLabel: "Create"
        }
    }
    Component {
        id: inked
        Picture {
            width: 100
            height: 40
            // The ink reaches past the top left corner, the margin past the
            // other two sides.
            inkAreas: [Qt.rect(-12.5, -6.25, 60, 30)]
            margin: 3
            Rectangle {
                x: -12
                y: -6
                width: 115
                height: 49
                radius: 9
                color: Theme.surface
                border.color: Theme.accent
            }
            Text {
                x: 10.5
                y: 8.25
                text: "Ink beyond"
            }
        }
    }

    Component {
        id: swatch
        Picture {
            id: swatchPicture
            property alias colour: swatchFill.color
            width: 100
            height: 40
            Rectangle {
                id: swatchFill
                anchors.fill: parent
                color: "#336699"
            }
        }
    }

    FrameNotifier {
        id: frames
        item: testCase
    }
    SignalSpy {
        id: drawnFrames
        target: frames
        signalName: "frameDrawn"
    }

    function cleanup() {
        Theme.visualStyle = "classic"
        Theme.brightnessMode = "light"
    }

    // Largest difference of any colour channel, in levels of 255, over the
    // whole window: everything a shadow could reach.
    function largestDifference(one, other) {
        let largest = 0
        for (let y = 0; y < testCase.height; ++y) {
            for (let x = 0; x < testCase.width; ++x) {
                const a = one.pixel(x, y)
                const b = other.pixel(x, y)
                largest = Math.max(largest, Math.abs(a.r - b.r) * 255, Math.abs(a.g - b.g) * 255,
                                   Math.abs(a.b - b.b) * 255)
            }
        }
        return Math.round(largest)
    }

    function test_drawn_from_its_picture_it_looks_as_drawn_directly_data() {
        return [
            { tag: "toolbar, classic light", fixture: toolbar, picture: "toolbarPicture", style: "classic", brightness: "light" },
            { tag: "toolbar, cyberMono dark", fixture: toolbar, picture: "toolbarPicture", style: "cyberMono", brightness: "dark" },
            { tag: "tab switcher, classic light", fixture: switcher, picture: "switcherPicture", style: "classic", brightness: "light" },
            { tag: "tab switcher, editorial dark", fixture: switcher, picture: "switcherPicture", style: "editorial", brightness: "dark" },
            { tag: "tab switcher, the search button's focus ring at its edge", fixture: switcher, picture: "switcherPicture",
              style: "classic", brightness: "light", focusOn: "searchButton" },
            { tag: "search, classic light", fixture: search, picture: "searchPicture", style: "classic", brightness: "light" },
            { tag: "composer, focused, its accent glow", fixture: composer, picture: "composerPicture", style: "classic",
              brightness: "light", focus: true },
            { tag: "composer, editorial dark", fixture: composer, picture: "composerPicture", style: "editorial", brightness: "dark" },
            { tag: "ink and a margin beyond its bounds", fixture: inked, picture: "", style: "classic", brightness: "light" },
        ]
    }

    function test_drawn_from_its_picture_it_looks_as_drawn_directly(data) {
        Theme.visualStyle = data.style
        Theme.brightnessMode = data.brightness
        const control = createTemporaryObject(data.fixture, testCase, { x: 30, y: 120, width: 380 })
        const picture = data.picture === "" ? control : findChild(control, data.picture)
        verify(picture, "the control has a picture")
        if (data.focus)
            control.focusInput()
        // The button around the mouse area of that name and its content.
        if (data.focusOn)
            findChild(control, data.focusOn).parent.parent.forceActiveFocus(Qt.TabFocusReason)
        tryVerify(() => picture.fromPicture)
        wait(1000) // the theme's change, the glow's rise and the logo's entrance are over
        const fromPicture = grabImage(testCase)
        picture.allowed = false
        verify(!picture.fromPicture)
        wait(50)
        const direct = grabImage(testCase)
        verify(!Qt.colorEqual(direct.pixel(control.x + 20, control.y + 20), direct.pixel(2, 2)), "something is drawn")
        // A shadow cut off at the picture's edge, or a picture half a pixel
        // off, differs by far more than rounding does.
        verify(largestDifference(fromPicture, direct) <= 2)
    }

    function test_a_change_of_its_content_is_drawn_in_one_frame_data() {
        return [
            { tag: "a picture as made", turnedOffAndOn: false },
            { tag: "a picture turned off and on again", turnedOffAndOn: true },
        ]
    }

    // A picture redrawn for a change costs one frame, and that frame shows
    // the change: a list of pictures that scrolls draws no frame twice.
    function test_a_change_of_its_content_is_drawn_in_one_frame(data) {
        const picture = createTemporaryObject(swatch, testCase, { x: 30, y: 30 })
        tryVerify(() => picture.fromPicture)
        if (data.turnedOffAndOn) {
            picture.allowed = false
            wait(50)
            picture.allowed = true
            verify(picture.fromPicture)
        }
        wait(300) // the frames that bring the picture are over
        drawnFrames.clear()
        picture.colour = "#cc3300"
        tryVerify(() => drawnFrames.count > 0)
        wait(300)
        compare(drawnFrames.count, 1)
        const image = grabImage(testCase)
        verify(Qt.colorEqual(image.pixel(80, 50), "#cc3300"), "the frame shows the new colour")
    }
}
