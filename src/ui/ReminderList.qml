import QtQuick
import QtQuick.Controls.Basic
import Qt.labs.qmlmodels
import Korvanta

// The list of the tab shown: group headers and cards (or the section's empty
// state), scrolled by the user or brought to a card on request.
ListView {
    id: root

    required property ReminderSectionsModel sections
    required property HomeScreenModel screen
    property real topSpace: 8
    property real bottomSpace: 184
    /// What floats over the bottom of the list, for the minimal scroll.
    property real floatingHeight: 116

    /// The created banner at the top of the list, while one is shown; a new
    /// `bannerKey` (the create counter) plays its entrance again.
    property bool bannerShown: false
    property int bannerKey: 0
    property string bannerHeading
    property string bannerTitle
    property string bannerDueLabel
    /// The offer of a new version, shown after the created banner while
    /// the controller offers one that was not closed; null for none.
    property UpdateBannerModel updateBanner: null

    /// What a screen reader calls the list: the tab it shows.
    property string listName
    Accessible.role: Accessible.List
    Accessible.name: root.listName

    /// Out of the keyboard's way and the reader's tree while the open
    /// composer or a dialog covers it.
    Accessible.ignored: !root.enabled

    /// Where the mouse pointer rests over the list, in content coordinates,
    /// and the row under it; null while the pointer is elsewhere or the list
    /// moves under it (cards passing a still pointer do not grow and shrink).
    /// One watcher serves every card: hover handling inside each card would
    /// be visited on every frame of a scroll.
    readonly property var restingPointer: pointerWatch.hovered && !root.moving
        ? root.contentPoint(pointerWatch.point.scenePosition) : null
    readonly property Item hoveredRow: root.restingPointer !== null
        ? root.itemAt(root.restingPointer.x, root.restingPointer.y) : null

    /// The list was at its top after its last scroll.
    property bool restingAtTop: true
    /// The last intent on a card came while the keyboard was in the list:
    /// the keyboard then follows the card (or its neighbour) afterwards.
    /// A pointer user keeps the focus where it was.
    property bool keyboardFollows: false

    signal samplePicked(int index)
    signal bannerClosed()

    readonly property int revealDuration: 250
    readonly property int minimalDuration: 320
    readonly property real revealPlace: 0.2
    readonly property real jumpShare: 0.8
    readonly property int maxJumps: 1000

    // The rows are made after the first frame: cards enter with a fade from
    // nothing anyway, and the window comes up sooner without them.
    model: root.screen.ready ? root.sections : null
    spacing: 0
    clip: false
    boundsBehavior: Flickable.StopAtBounds
    onContentYChanged: restingAtTop = atYBeginning
    reuseItems: true
    cacheBuffer: 320
    // Every row starts on a whole pixel (rows and the header are whole
    // pixels high, and so is the scroll position): a card is drawn from a
    // picture of itself, which cannot be placed between two pixels the
    // way a card drawn directly can.
    pixelAligned: true
    header: Item {
        width: root.width
        height: Math.ceil(headerRows.height)

        Column {
            id: headerRows
            width: root.width
            // A banner that comes or goes above the first row would otherwise
            // open or close above the visible part: a list resting at its top
            // stays at its top, so the banner is seen whole.
            onHeightChanged: {
                // Later, not from inside the header's own layout.
                if (root.screen.ready && root.restingAtTop && !scrollAnimation.running)
                    Qt.callLater(root.positionViewAtBeginning)
            }
            Item { width: root.width; height: root.topSpace }
            Repeater {
                model: root.bannerShown ? [root.bannerKey] : []
                delegate: CreatedBanner {
                    width: root.width
                    heading: root.bannerHeading
                    title: root.bannerTitle
                    dueLabel: root.bannerDueLabel
                    closeLabel: root.screen.strings.close ?? ""
                    onCloseRequested: root.bannerClosed()
                }
            }
            Loader {
                width: root.width
                active: root.updateBanner !== null && root.updateBanner.visible
                sourceComponent: UpdateBanner {
                    width: root.width
                    heading: root.updateBanner.heading
                    closeLabel: root.screen.strings.close ?? ""
                    versionChange: root.updateBanner.versionChange
                    notes: root.updateBanner.notes
                    buttonLabel: root.updateBanner.button?.label ?? ""
                    installing: root.updateBanner.button?.installing ?? false
                    glyphProgress: root.updateBanner.button?.glyphProgress ?? -1
                    installError: root.updateBanner.button?.error ?? ""
                    onCloseRequested: root.updateBanner.dismiss()
                    onInstallRequested: root.updateBanner.button?.install()
                }
            }
        }
    }
    footer: Item { width: root.width; height: root.bottomSpace }
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    displaced: Transition {
        NumberAnimation { properties: "y"; duration: 220; easing.type: Easing.OutCubic }
    }

    NumberAnimation {
        id: scrollAnimation
        target: root
        property: "contentY"
        easing.type: Easing.OutCubic
    }

    /// Brings reminder `id`'s card into view; a newer request (a new token)
    /// or the end of the screen stops an older one.
    function scrollToReminder(id: int, token: int, minimal: bool): void {
        const index = root.sections.rowOfReminder(id)
        if (index < 0)
            return
        root.forceLayout()
        if (!root.screen.isTokenCurrent(token))
            return
        const from = root.contentY
        root.positionViewAtIndex(index, ListView.Contain)
        const item = root.itemAtIndex(index)
        const placed = root.contentY
        root.contentY = from
        if (!item)
            return
        const top = root.originY
        const bottom = Math.max(top, root.contentHeight + root.originY - root.height)
        let target = from
        if (!minimal) {
            target = item.y - root.revealPlace * root.height
        } else {
            const c = item.y - from
            const h = item.height
            const usableBottom = root.height - (root.floatingHeight + 40) - 16
            if (c < 12)
                target = from + c - 12
            else if (c + h > usableBottom)
                target = from + (c + h) - usableBottom
            else
                return
        }
        scrollAnimation.stop()
        scrollAnimation.from = from
        scrollAnimation.to = Math.max(top, Math.min(bottom, target))
        scrollAnimation.duration = minimal ? root.minimalDuration : root.revealDuration
        scrollAnimation.start()
    }

    /// Gives the keyboard to reminder `id`'s card, or to the list itself
    /// for 0 or a card that is not listed.
    function focusCard(id: int): void {
        const index = id !== 0 ? root.sections.rowOfReminder(id) : -1
        if (index < 0) {
            root.forceActiveFocus(Qt.OtherFocusReason)
            return
        }
        root.positionViewAtIndex(index, ListView.Contain)
        const row = root.itemAtIndex(index)
        if (row instanceof ReminderCard)
            row.forceActiveFocus(Qt.OtherFocusReason)
    }

    /// `scenePoint` in content coordinates, or null outside the list.
    function contentPoint(scenePoint: point): var {
        const inList = root.mapFromItem(null, scenePoint.x, scenePoint.y)
        if (!root.contains(inList))
            return null
        return Qt.point(inList.x + root.contentX, inList.y + root.contentY)
    }

    /// Notes where the keyboard is before an intent on a card.
    function noteIntent(): void {
        root.keyboardFollows = root.activeFocus
    }

    // One pool of delegates per kind of row, so that a card scrolled out of
    // view is reused for the next card scrolled in (which costs a fraction
    // of building one) and never for a header. A reused card is made as if
    // just built: see ReminderCard.restart().
    delegate: DelegateChooser {
        role: "rowKind"

        DelegateChoice {
            roleValue: "card"
            ReminderCard {
                id: cardRow

                required property var model
                required property int index
                /// Kept out of view for reuse: the list culls it from
                /// drawing, and disabled it is out of the keyboard's and
                /// the reader's way too.
                property bool pooled: false

                card: cardRow.model
                enabled: !cardRow.pooled
                width: root.width
                height: Math.ceil(cardRow.implicitHeight)
                cardWidth: root.width
                pointer: root.hoveredRow === cardRow
                         ? Qt.point(root.restingPointer.x - cardRow.x, root.restingPointer.y - cardRow.y) : null
                // The keyboard's card stays in sight.
                onActiveFocusChanged: {
                    if (activeFocus)
                        root.positionViewAtIndex(cardRow.index, ListView.Contain)
                }
                onToggled: root.sections.toggleExpanded(cardRow.model.reminderId)
                onCircleTapped: {
                    root.noteIntent()
                    root.sections.completeFromCircle(cardRow.model.reminderId)
                }
                onActionTriggered: key => {
                    root.noteIntent()
                    root.sections.activate(cardRow.model.reminderId, key)
                }
                onOriginTapped: root.sections.openOrigin(cardRow.model.reminderId)

                // Kept for reuse, the card keeps no keyboard focus: the list
                // takes it, as when a card scrolled out was destroyed.
                ListView.onPooled: {
                    if (cardRow.activeFocus)
                        root.forceActiveFocus(Qt.OtherFocusReason)
                    cardRow.focus = false
                    cardRow.pooled = true
                }
                ListView.onReused: {
                    cardRow.pooled = false
                    cardRow.restart()
                }
            }
        }
        DelegateChoice {
            roleValue: "header"
            GroupHeader {
                required property string groupTitle
                required property int groupCount

                width: root.width
                height: Math.ceil(implicitHeight)
                title: groupTitle
                count: groupCount
            }
        }
        DelegateChoice {
            roleValue: "empty"
            EmptySection {
                required property string emptyKind
                required property string emptyText
                required property var samplePrompts

                width: root.width
                height: Math.ceil(implicitHeight)
                kind: emptyKind
                text: emptyText
                samples: samplePrompts ?? []
                onSamplePicked: index => root.samplePicked(index)
            }
        }
        DelegateChoice {
            roleValue: "clearTrash"
            ClearTrashButton {
                required property string clearTrashLabel

                width: root.width
                height: Math.ceil(implicitHeight)
                label: clearTrashLabel
                onClicked: {
                    root.noteIntent()
                    root.sections.clearTrash()
                }
            }
        }
    }

    HoverHandler {
        id: pointerWatch
    }

    Connections {
        target: root.screen
        function onScrollToReminderRequested(id: int, token: int, minimal: bool): void {
            root.scrollToReminder(id, token, minimal)
        }
    }
    Connections {
        target: root.sections
        function onFocusRequested(reminderId: int): void {
            if (root.keyboardFollows)
                root.focusCard(reminderId)
        }
    }
}
