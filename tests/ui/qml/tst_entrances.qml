import QtQuick
import QtTest
import Korvanta

TestCase {
    id: testCase
    name: "Entrances"
    when: windowShown
    visible: true // a test case is hidden by default, and hidden items get no pointer events
    width: 300
    height: 300

    Component {
        id: entranceFixture
        CardEntrance {
            width: 200
            Rectangle {
                objectName: "card"
                width: parent.width
                height: 100
            }
        }
    }

    Component {
        id: logoFixture
        AnimatedLogo {}
    }

    function test_card_entrance_data() {
        return [
            { tag: "fresh grows in place, never faded", fresh: true, fades: false, grows: true },
            { tag: "others fade and slide up", fresh: false, fades: true, grows: false },
        ]
    }

    function test_card_entrance(data) {
        const entrance = createTemporaryObject(entranceFixture, testCase, { fresh: data.fresh })
        const body = findChild(entrance, "entranceBody")
        compare(body.opacity < 1, data.fades)
        compare(body.scale < 1, data.grows)
        compare(body.transform[0].y > 0, data.fades, "the slide starts below its place")

        tryCompare(body, "opacity", 1)
        tryCompare(body, "scale", 1)
        tryCompare(body.transform[0], "y", 0)
        compare(entrance.height, 100)
    }

    Rectangle {
        id: pictureSource
        width: 64
        height: 64
        color: "orange"
    }

    // A real picture file, drawn and saved by the test itself.
    function writePicture(): string {
        const url = testTempDir + "logo.png"
        let saved = false
        pictureSource.grabToImage(result => { saved = result.saveToFile(url.replace(/^file:\/\//, "")) })
        tryVerify(() => saved)
        return url
    }

    function test_logo_picture_or_emoji_data() {
        return [
            { tag: "picture that loads", source: "picture", shown: true },
            { tag: "no picture", source: "", shown: false },
            { tag: "missing picture", source: "file:///nonexistent/logo.png", shown: false },
        ]
    }

    function test_logo_picture_or_emoji(data) {
        const source = data.source === "picture" ? writePicture() : data.source
        const logo = createTemporaryObject(logoFixture, testCase, { source: source })
        tryVerify(() => (findChild(logo, "logoFallback") !== null) === !data.shown)
        compare(logo.pictureShown, data.shown)
        compare(logo.width, 26)
    }
}
