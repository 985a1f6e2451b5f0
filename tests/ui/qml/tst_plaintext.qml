import QtQuick
import QtTest
import Korvanta

// Texts that come from reminders, sync servers or release notes are drawn as
// written. Drawn as rich text, this markup would show a bold "x" and a
// picture 240 pixels high (fetched from wherever the src says).
TestCase {
    id: testCase
    name: "PlainText"
    when: windowShown
    visible: true
    width: 600
    height: 600

    readonly property string markup: "<b>x</b><img src=\"file:///nonexistent/korvanta-test.png\" width=\"240\" height=\"240\">"
    readonly property real pictureHeight: 240

    Component { id: toolTip; ThemedToolTip { visible: true } }
    Component { id: toggle; SettingsToggle { width: 400 } }
    Component { id: updateButton; UpdateButton { label: "Update" } }
    Component { id: updateBanner; UpdateBanner { width: 400 } }
    Component { id: createdBanner; CreatedBanner { width: 400; heading: "Created" } }
    Component { id: snackBar; SnackBar { width: 400 } }
    Component { id: toast; Toast { width: 400 } }
    Component {
        id: card
        ReminderCard {
            cardWidth: 400
            card: ({
                title: "", originText: "", originLink: false, dueText: "today at 09:00", dueTone: "secondary",
                relativeText: "", repeatText: "", overdueLabel: "", showMeta: true, overdue: false,
                expanded: false, fresh: false, highlight: "", exitKind: "", exitDelay: 0,
                isCompleted: false, isTrash: false, actions: []
            })
        }
    }

    /// The text element `name` below `item`, or the tooltip's own text.
    function textOf(item: Item, name: string): var {
        if (name === "")
            return item.children[0].item.contentItem
        return findChild(item, name)
    }

    function test_markup_is_drawn_as_written_data() {
        return [
            { tag: "sync tooltip", component: toolTip, set: o => o.text = markup, text: "" },
            { tag: "sync status under its switch", component: toggle, set: o => o.subtitle = markup, text: "toggleSubtitle" },
            { tag: "switch title", component: toggle, set: o => o.title = markup, text: "toggleTitle" },
            { tag: "install error", component: updateButton, set: o => o.error = markup, text: "updateButtonError" },
            { tag: "install button label", component: updateButton, set: o => o.label = markup, text: "updateButtonLabel" },
            { tag: "release notes in the banner", component: updateBanner, set: o => o.notes = markup, text: "updateBannerNotes" },
            { tag: "offered version", component: updateBanner, set: o => o.versionChange = markup, text: "updateBannerChange" },
            { tag: "created reminder", component: createdBanner, set: o => o.title = markup, text: "createdBannerTitle" },
            { tag: "snack bar message", component: snackBar, set: o => o.show(markup), text: "snackBarText" },
            { tag: "toast", component: toast, set: o => o.toast = { seq: 1, icon: "", text: markup, tone: "accent" }, text: "toastText" },
            { tag: "card title", component: card, set: o => o.card = Object.assign({}, o.card, { title: markup }), text: "cardTitle" },
            { tag: "card origin", component: card, set: o => o.card = Object.assign({}, o.card, { originText: markup }), text: "cardOrigin" },
        ]
    }

    function test_markup_is_drawn_as_written(data) {
        const item = createTemporaryObject(data.component, testCase)
        verify(item)
        data.set(item)
        const shown = textOf(item, data.text)
        verify(shown, "the text element is there")
        compare(shown.text, markup)
        // Laid out as the literal string: a line or a few, never the picture.
        tryVerify(() => shown.contentHeight > 0, 2000, "laid out")
        verify(shown.contentHeight < pictureHeight / 2,
               "drawn as rich text: " + shown.contentHeight + " px high")
        verify(shown.contentWidth > 2 * shown.font.pixelSize,
               "the tags are drawn, not only the x: " + shown.contentWidth + " px wide")
    }
}
