import QtQuick
import QtTest
import Korvanta

TestCase {
    id: testCase
    name: "ReminderCard"
    when: windowShown
    visible: true
    width: 500
    height: 400

    Component {
        id: card
        ReminderCard {
            cardWidth: 360
            card: ({
                title: "Call back", originText: "", originLink: false, dueText: "today at 09:00",
                dueTone: "secondary", relativeText: "", repeatText: "", overdueLabel: "", showMeta: true,
                overdue: false, expanded: false, fresh: false, highlight: "", exitKind: "", exitDelay: 0,
                isCompleted: false, isTrash: false, actions: []
            })
        }
    }

    Rectangle {
        id: backdrop
        anchors.fill: parent
        color: Theme.background
    }

    function settledCard(fields) {
        const item = createTemporaryObject(card, testCase, { x: 70, y: 60 })
        item.card = Object.assign({}, item.card, fields)
        const entrance = findChild(item, "cardEntrance")
        tryCompare(findChild(entrance, "entranceBody"), "opacity", 1)
        return [item, entrance]
    }

    // Largest difference of any colour channel, in levels of 255, over the
    // card and everything around it that its shadows could reach.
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

    function test_the_picture_looks_like_the_card_drawn_directly_data() {
        return [
            { tag: "classic light", style: "classic", brightness: "light", fields: {} },
            { tag: "editorial dark, expanded: the accent shadow", style: "editorial", brightness: "dark",
              fields: { expanded: true, originText: "from Anna" } },
            { tag: "cyberMono dark, glowing at full strength", style: "cyberMono", brightness: "dark",
              fields: { highlight: "danger", exitKind: "delete", exitDelay: 600000 } },
        ]
    }

    function test_the_picture_looks_like_the_card_drawn_directly(data) {
        Theme.visualStyle = data.style
        Theme.brightnessMode = data.brightness
        const [item, entrance] = settledCard(data.fields)
        tryVerify(() => entrance.fromPicture)
        wait(1600) // the theme's change and a glow's rise are over
        compare(findChild(item, "cardExit").progress, 0, "the card stays")
        const fromPicture = grabImage(testCase)
        verify(!Qt.colorEqual(fromPicture.pixel(item.x + 180, item.y + 20), fromPicture.pixel(2, 2)), "a card is drawn")
        entrance.pictureAllowed = false
        verify(!entrance.fromPicture)
        wait(50)
        const direct = grabImage(testCase)
        // Anything cut off at the picture's edge or smeared by scaling it
        // differs by far more than rounding does.
        verify(largestDifference(fromPicture, direct) <= 2)
    }

    function cleanup() {
        mouseMove(testCase, 2, testCase.height - 2)
        Theme.visualStyle = "classic"
        Theme.brightnessMode = "light"
    }

    function test_a_card_that_grows_is_drawn_directly() {
        const [item, entrance] = settledCard({})
        verify(entrance.fromPicture)
        item.pointer = Qt.point(item.width / 2, 10)
        tryVerify(() => !entrance.fromPicture, 1000, "hovered, the card is scaled")
        item.pointer = null
        tryVerify(() => entrance.fromPicture, 1000, "back at its own size")
        item.pointer = Qt.point(item.width / 2, item.height - 2)
        wait(200)
        verify(entrance.fromPicture, "the gap below the card is not the card")

        const fresh = createTemporaryObject(card, testCase)
        fresh.card = Object.assign({}, fresh.card, { fresh: true })
        const growing = findChild(fresh, "cardEntrance")
        verify(!growing.fromPicture)
        fresh.card = Object.assign({}, fresh.card, { fresh: false })
        verify(growing.fromPicture)
    }

    // The row of a card changes as a whole: its kind and its delay arrive
    // together, in whatever order their bindings update.
    function test_an_exit_waits_for_the_delay_that_came_with_its_kind() {
        const [item, entrance] = settledCard({})
        const exit = findChild(item, "cardExit")
        item.card = Object.assign({}, item.card, { exitKind: "complete", exitDelay: 400, highlight: "success" })
        wait(250)
        compare(exit.progress, 0, "the completion plays before the card leaves")
        tryVerify(() => exit.progress > 0)
    }

    function test_origin_stays_inside_the_card_data() {
        return [
            { tag: "short", origin: "from Anna", link: false, cut: false },
            { tag: "long", origin: "from " + "Very Long Group Chat Name ".repeat(16), link: false, cut: true },
            { tag: "long link", origin: "from " + "W".repeat(300), link: true, cut: true },
            { tag: "several lines", origin: "from first line\nsecond line\nthird line", link: false, cut: true },
        ]
    }

    function test_origin_stays_inside_the_card(data) {
        const item = createTemporaryObject(card, testCase)
        item.card = Object.assign({}, item.card, { originText: data.origin, originLink: data.link })
        const body = findChild(item, "cardBody")
        const origin = findChild(item, "cardOrigin")
        tryVerify(() => origin.width > 0)
        const right = origin.mapToItem(body, origin.width, 0).x
        verify(right <= body.width - 12, "the origin ends " + right + " px in, past the card's inner edge at "
               + (body.width - 12))
        compare(origin.lineCount, 1)
        compare(origin.truncated, data.cut)
        verify(origin.contentWidth <= origin.width + 0.5)
    }

    SignalSpy { id: originSpy; signalName: "originTapped" }
    SignalSpy { id: toggleSpy; signalName: "toggled" }

    function test_a_tap_on_the_envelope_or_the_text_opens_a_link_and_only_a_link_data() {
        return [
            { tag: "envelope of a link", link: true, at: "icon", opens: 1 },
            { tag: "text of a link", link: true, at: "text", opens: 1 },
            { tag: "envelope of plain text", link: false, at: "icon", opens: 0 },
        ]
    }

    function test_a_tap_on_the_envelope_or_the_text_opens_a_link_and_only_a_link(data) {
        const item = createTemporaryObject(card, testCase)
        item.card = Object.assign({}, item.card, { originText: "from Anna", originLink: data.link })
        originSpy.clear()
        originSpy.target = item
        toggleSpy.clear()
        toggleSpy.target = item
        const row = findChild(item, "cardOriginRow")
        const text = findChild(item, "cardOrigin")
        tryVerify(() => text.x > 0, 1000, "the row is laid out")
        if (data.at === "icon")
            mouseClick(row, 7, row.height / 2)
        else
            mouseClick(text)
        compare(originSpy.count, data.opens)
        compare(toggleSpy.count, 1 - data.opens, "a tap that opens nothing toggles the card")
    }
}
