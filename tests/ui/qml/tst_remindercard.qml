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
}
