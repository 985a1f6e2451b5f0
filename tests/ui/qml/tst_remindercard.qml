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
