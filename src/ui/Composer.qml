pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Korvanta

// The composer card: one line of free text with a live preview of the title
// and due time, compact above the toolbar or opened to full height with a
// header, quick presets and a large create button. It draws what
// ComposerModel holds and sends every intent back as a signal; when open the
// frame gives it its height, when closed it takes its natural height and
// reports it.
Item {
    id: root

    // --- inputs (ComposerModel, HomeScreenModel) -------------------------------
    property string text
    property bool open: false
    property string secondText
    property bool hasParse: false
    property string previewTitle
    property bool missingTitle: false
    property string dueLabel
    property string relativeText
    /// A series' rule in words and its first occurrence; empty for a one-off.
    property string recurrenceText
    property bool noTime: false
    property bool canCreate: false
    property string createLabel
    property string hintText
    property string noTimeText
    /// newReminder, collapse, create, openFullScreen, presetsCaption,
    /// whatToRemind, preview.
    property var strings: ({})
    property var presets: []
    property bool successFlash: false
    property int createdCounter: 0
    property bool ready: false
    /// The frame is still shrinking the card from its open to its closed
    /// size: its height then is the animation's, not its own.
    property bool closing: false
    /// False while the frame moves or resizes the card: a picture rests
    /// on whole pixels, and one redrawn at every size of a resize costs
    /// more than drawing the card directly.
    property bool pictureAllowed: true

    /// The composer field holds the keyboard focus.
    readonly property bool inputFocused: field.activeFocus

    // --- intents -------------------------------------------------------------------
    /// The user changed the text; the cursor is where the change left it.
    signal edited(string text, int cursor)
    signal secondEdited(string text)
    signal createRequested()
    signal clearRequested()
    signal openRequested()
    signal collapseRequested()
    signal presetChosen(int index)
    /// The closed card's natural size once a frame drawn at that size is on
    /// screen; never reported while the card is open or still closing, so
    /// what floats above it keeps its place.
    signal sizeReported(real width, real height)

    function focusInput(): void {
        field.forceActiveFocus()
    }

    function cursorToEnd(): void {
        field.cursorPosition = field.text.length
    }

    /// Puts the cursor at `position` (after an edit the model rewrote).
    function placeCursor(position: int): void {
        field.cursorPosition = Math.max(0, Math.min(position, field.text.length))
    }

    // --- sizes and timings -------------------------------------------------------
    readonly property real openPadding: 14
    readonly property real closedPadding: 3
    readonly property real inputHeight: 36
    readonly property real sendSize: 28
    readonly property real chipSpacing: 8
    readonly property real burstSize: 30
    readonly property real burstRightInset: 22
    readonly property real flashExtraBorder: 0.6
    readonly property real entranceShift: 0.12
    readonly property int layoutDuration: 440
    readonly property int fadeInDuration: 380
    readonly property int sendPopDuration: 220
    readonly property real pressedScale: 0.94
    readonly property real createHoverScale: 1.012
    readonly property real dimmedOpacity: 0.45

    readonly property real padding: root.open ? root.openPadding : root.closedPadding
    // The closed card hugs its input line; the smaller-cornered boxes below
    // it stand further in, so their corners stay clear of the card's.
    readonly property real boxInset: root.open ? 0 : 3
    readonly property bool hasText: root.text.trim().length > 0

    implicitWidth: 380
    implicitHeight: column.implicitHeight + 2 * root.padding

    // Until the first frame is drawn the card waits below its place, unseen.
    opacity: root.ready ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: root.fadeInDuration; easing.type: Easing.OutCubic } }
    transform: Translate {
        y: root.ready ? 0 : root.height * root.entranceShift
        Behavior on y { NumberAnimation { duration: root.layoutDuration; easing.type: Easing.OutCubic } }
    }

    /// The relative time reads as one unit: its words are joined by
    /// no-break spaces, so a line ends before it or after it, not inside.
    /// Written as entities: styled text folds a raw U+00A0 into a space.
    function unbroken(value: string): string {
        return value.replace(/[ \u00a0\u202f]/g, "&nbsp;")
    }

    function escaped(value: string): string {
        return value.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }

    // Drawn from a picture of itself while it rests: it floats over the
    // list and is drawn again in every frame of a scroll. The burst below
    // flies beyond the card, so it stays out of the picture.
    Picture {
        id: picture
        objectName: "composerPicture"
        anchors.fill: parent
        inkAreas: picture.shifted(elevation.inkAreas, elevation.x, elevation.y)
                  .concat(picture.shifted([focusGlow.paintedRect], focusGlow.x, focusGlow.y))
        allowed: root.pictureAllowed

        Elevation {
            id: elevation
            anchors.fill: card
            layers: Theme.shadowRaised
            radius: card.radius
        }

        // The flash's success glow, or the accent shadow of a focused card.
        RoundedGlow {
            id: focusGlow
            anchors.fill: card
            anchors.topMargin: root.successFlash ? 0 : 4
            anchors.bottomMargin: root.successFlash ? 0 : -4
            glowRadius: root.successFlash ? 11 : 9
            spread: root.successFlash ? 0.05 : 0
            cornerRadius: card.radius + glowRadius
            color: root.successFlash ? Qt.alpha(Theme.success, 0.3) : Qt.alpha(Theme.accent, 0.14)
            opacity: root.successFlash || root.inputFocused ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: root.layoutDuration; easing.type: Easing.OutCubic } }
        }

        Rectangle {
            id: card
            objectName: "composerCard"
            anchors.fill: parent
            color: Theme.surface
            radius: Theme.radiusLarge
            border.color: root.successFlash ? Theme.success : root.inputFocused ? Theme.accent : Theme.border
            border.width: Theme.borderWidth + (root.successFlash ? root.flashExtraBorder : 0)
            Behavior on border.color { ColorAnimation { duration: root.layoutDuration; easing.type: Easing.OutCubic } }
            Behavior on border.width { NumberAnimation { duration: root.layoutDuration; easing.type: Easing.OutCubic } }

            ColumnLayout {
                id: column
                // Closed, it keeps its own height at the top of the card:
                // while the card shrinks from its open size, the input line
                // goes down with the card's top edge instead of floating in
                // the middle of what is left.
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: root.padding
                height: root.open ? parent.height - 2 * root.padding : implicitHeight
                spacing: root.open ? 10 : 4
                Behavior on anchors.margins { NumberAnimation { duration: root.layoutDuration; easing.type: Easing.OutCubic } }

                // 1. Header, open only.
                RowLayout {
                    objectName: "composerHeader"
                    visible: root.open
                    Layout.fillWidth: true
                    spacing: 8

                    IconGlyph {
                        glyph: "\ue745"
                        size: 20
                        color: Theme.accent
                    }
                    Text {
                        Layout.fillWidth: true
                        text: root.strings.newReminder ?? ""
                        textFormat: Text.PlainText
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: 15
                        font.bold: true
                        elide: Text.ElideRight
                    }
                    ComposerIconButton {
                        objectName: "collapseButton"
                        glyph: "\ue5d1"
                        iconSize: 20
                        color: Theme.textSecondary
                        tooltip: root.strings.collapse ?? ""
                        onClicked: root.collapseRequested()
                    }
                }

                // 2. The input line, always.
                RowLayout {
                    Layout.fillWidth: true
                    Layout.preferredHeight: field.Layout.preferredHeight
                    spacing: 2

                    IconGlyph {
                        Layout.leftMargin: 6
                        glyph: "\ue65f"
                        size: 18
                        color: root.inputFocused ? Theme.accent : Theme.textSecondary
                        Behavior on color { ColorAnimation { duration: root.layoutDuration } }
                    }

                    TextField {
                        id: field
                        objectName: "composerField"
                        Layout.fillWidth: true
                        // A hint too long for one line takes a second.
                        Layout.preferredHeight: Math.max(root.inputHeight, hint.visible ? hint.implicitHeight + 8 : 0)
                        text: root.text
                        color: Theme.textPrimary
                        selectionColor: Qt.alpha(Theme.accent, 0.25)
                        selectedTextColor: Theme.textPrimary
                        cursorDelegate: TextCursor {}
                        font.family: Theme.fontFamily
                        font.pixelSize: 15
                        font.weight: Font.Medium
                        leftPadding: 6
                        rightPadding: 4
                        background: null
                        EnterKey.type: Qt.EnterKeyDone
                        Accessible.name: root.hintText
                        Accessible.ignored: !field.enabled
                        onTextEdited: root.edited(text, cursorPosition)
                        onAccepted: root.createRequested()

                        // The field's own placeholder is one line cut short; the
                        // first-run hint's example must be read whole.
                        Text {
                            id: hint
                            objectName: "composerHint"
                            x: field.leftPadding
                            width: field.width - field.leftPadding - field.rightPadding
                            anchors.verticalCenter: parent.verticalCenter
                            visible: field.length === 0 && field.preeditText === ""
                            text: root.hintText
                            textFormat: Text.PlainText
                            color: Theme.textSecondary
                            font: field.font
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }

                    ComposerIconButton {
                        objectName: "clearButton"
                        visible: root.hasText
                        glyph: "\ue5cd"
                        iconSize: 18
                        color: Theme.textSecondary
                        accessibleName: root.strings.clear ?? ""
                        onClicked: root.clearRequested()
                    }

                    // The send button pops in and out as creating becomes possible.
                    Item {
                        id: sendSlot
                        objectName: "sendButton"
                        visible: !root.open && sendSlot.shown > 0
                        Layout.preferredWidth: root.sendSize + 4
                        Layout.preferredHeight: root.sendSize + 4

                        property real shown: root.canCreate ? 1 : 0

                        activeFocusOnTab: root.canCreate
                        Keys.onSpacePressed: root.createRequested()
                        Keys.onReturnPressed: root.createRequested()
                        Keys.onEnterPressed: root.createRequested()
                        Accessible.role: Accessible.Button
                        Accessible.name: root.strings.create ?? ""
                        Accessible.focusable: true
                        Accessible.onPressAction: root.createRequested()
                        Accessible.ignored: !sendSlot.visible || !sendSlot.enabled
                        FocusRing { radius: height / 2 }
                        Behavior on shown { NumberAnimation { duration: root.sendPopDuration; easing.type: Easing.OutBack } }

                        Pressable {
                            anchors.centerIn: parent
                            width: root.sendSize
                            height: root.sendSize
                            scale: Math.max(0, sendSlot.shown)
                            pressedScale: root.pressedScale

                            Item {
                                anchors.fill: parent

                                Elevation {
                                    anchors.fill: sendCircle
                                    radius: sendCircle.radius
                                    layers: [{ color: Qt.alpha(Theme.accent, 0.3), offsetX: 0, offsetY: 2, blur: 8 }]
                                }
                                AccentGradientFill {
                                    id: sendCircle
                                    anchors.fill: parent
                                    radius: width / 2
                                }
                                IconGlyph {
                                    anchors.centerIn: parent
                                    glyph: "\ue5d8"
                                    size: 18
                                    color: "white"
                                }
                                MouseArea {
                                    id: sendArea
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: root.createRequested()
                                }
                                ThemedToolTip {
                                    visible: sendArea.containsMouse
                                    text: root.strings.create ?? ""
                                }
                            }
                        }
                    }

                    ComposerIconButton {
                        objectName: "fullScreenButton"
                        visible: !root.open
                        glyph: "\ue5d0"
                        iconSize: 20
                        color: Theme.textSecondary
                        tooltip: root.strings.openFullScreen ?? ""
                        onClicked: root.openRequested()
                    }
                }

                // 3. The preview of what will be created.
                Rectangle {
                    objectName: "previewBox"
                    visible: root.hasParse
                    // Read as what will be created, in the order it is drawn.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: (root.strings.preview ?? "") + ": " + root.previewTitle + " · " + root.dueLabel
                                     + " (" + root.relativeText + ")"
                    Accessible.ignored: !visible
                    Layout.fillWidth: true
                    Layout.leftMargin: root.boxInset
                    Layout.rightMargin: root.boxInset
                    Layout.bottomMargin: root.boxInset
                    implicitHeight: previewColumn.implicitHeight + 12
                    radius: Theme.radiusSmall
                    color: Theme.surfaceMuted
                    border.color: Qt.alpha(Theme.accent, 0.35)
                    border.width: 1

                    Column {
                        id: previewColumn
                        anchors.verticalCenter: parent.verticalCenter
                        x: 10
                        width: parent.width - 20
                        spacing: 2

                    Text {
                        id: previewText
                        objectName: "previewText"
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.StyledText
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        color: Theme.textSecondary
                        text: "<b><font color=\"" + (root.missingTitle ? Theme.textSecondary : Theme.textPrimary) + "\">"
                              + root.escaped(root.previewTitle) + "</font></b> · <b><font color=\"" + Theme.accent
                              + "\">" + root.escaped(root.dueLabel) + "</font></b> <i>(" + root.unbroken(root.escaped(root.relativeText))
                              + ")</i>"
                    }

                    // A line that repeats: the glyph, the rule in words and
                    // the first occurrence.
                    Row {
                        objectName: "previewRecurrence"
                        visible: root.recurrenceText !== ""
                        width: parent.width
                        spacing: 4
                        Accessible.role: Accessible.StaticText
                        Accessible.name: root.recurrenceText
                        IconGlyph {
                            id: previewRepeatGlyph
                            y: 1
                            glyph: "\ue040"
                            size: 14
                            color: Theme.accent
                        }
                        Text {
                            width: parent.width - previewRepeatGlyph.width - parent.spacing
                            text: root.recurrenceText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                            color: Theme.textSecondary
                        }
                    }
                    }
                }

                // The second field supplies a title when only a time was typed.
                TextField {
                    id: secondField
                    objectName: "secondField"
                    visible: root.hasParse && root.missingTitle
                    Layout.fillWidth: true
                    Layout.leftMargin: root.boxInset
                    Layout.rightMargin: root.boxInset
                    Layout.bottomMargin: root.boxInset
                    text: root.secondText
                    placeholderText: root.strings.whatToRemind ?? ""
                    Accessible.name: root.strings.whatToRemind ?? ""
                    Accessible.ignored: !secondField.visible || !secondField.enabled
                    placeholderTextColor: Theme.textSecondary
                    color: Theme.textPrimary
                    selectionColor: Qt.alpha(Theme.accent, 0.25)
                    selectedTextColor: Theme.textPrimary
                    cursorDelegate: TextCursor {}
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    EnterKey.type: Qt.EnterKeyDone
                    background: Rectangle {
                        radius: Theme.radiusSmall
                        color: Theme.surfaceMuted
                        border.color: secondField.activeFocus ? Theme.accent : Theme.border
                        border.width: secondField.activeFocus ? 1.8 : 1
                    }
                    onTextEdited: root.secondEdited(text)
                    onAccepted: root.createRequested()
                }

                // 4. No time found: when the reminder will come instead.
                Rectangle {
                    objectName: "noTimeBox"
                    visible: !root.hasParse && root.noTime
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.noTimeText
                    Accessible.ignored: !visible
                    Layout.fillWidth: true
                    Layout.leftMargin: root.boxInset
                    Layout.rightMargin: root.boxInset
                    Layout.bottomMargin: root.boxInset
                    implicitHeight: noTimeRow.implicitHeight + 12
                    radius: Theme.radiusSmall
                    color: Theme.surfaceMuted
                    border.color: Theme.border
                    border.width: 1

                    RowLayout {
                        id: noTimeRow
                        anchors.fill: parent
                        anchors.margins: 6
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        spacing: 6

                        IconGlyph {
                            Layout.alignment: Qt.AlignTop
                            glyph: "\ue192"
                            size: 16
                            color: Theme.warning
                        }
                        Text {
                            Layout.fillWidth: true
                            text: Theme.withColourEmoji(root.noTimeText)
                            textFormat: Text.RichText
                            wrapMode: Text.Wrap
                            color: Theme.textSecondary
                            font.family: Theme.fontFamily
                            font.pixelSize: 13 // 12.8, rounded: Qt sizes text in whole pixels
                        }
                    }
                }

                // 5. Quick presets, open only, in the height that is left.
                Text {
                    objectName: "presetsCaption"
                    visible: root.open
                    Layout.fillWidth: true
                    text: Theme.withColourEmoji(root.strings.presetsCaption ?? "")
                    textFormat: Text.RichText
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13 // 12.5, rounded: Qt sizes text in whole pixels
                    font.bold: true
                    font.letterSpacing: 0.3
                }

                Flickable {
                    id: presetArea
                    objectName: "presetArea"
                    visible: root.open
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    contentWidth: width
                    contentHeight: chips.height
                    boundsBehavior: Flickable.StopAtBounds

                    // Chips wrap into rows, each row centred.
                    CentredFlow {
                        id: chips
                        width: presetArea.width
                        height: implicitHeight
                        spacing: root.chipSpacing

                        Repeater {
                            // Made when the composer opens, not with the first frame.
                            model: root.open ? root.presets : []

                            delegate: Rectangle {
                                id: chip
                                required property string modelData
                                required property int index

                                objectName: "presetChip_" + chip.index
                                activeFocusOnTab: true
                                Keys.onSpacePressed: root.presetChosen(chip.index)
                                Keys.onReturnPressed: root.presetChosen(chip.index)
                                Keys.onEnterPressed: root.presetChosen(chip.index)
                                Accessible.role: Accessible.Button
                                Accessible.name: chip.modelData
                                Accessible.focusable: true
                                Accessible.onPressAction: root.presetChosen(chip.index)
                                width: Math.min(chipLabel.implicitWidth + 24, chips.width)
                                height: chipLabel.implicitHeight + 12
                                radius: height / 2
                                color: Theme.surfaceMuted
                                border.color: Theme.border
                                border.width: 1

                                Text {
                                    id: chipLabel
                                    anchors.centerIn: parent
                                    width: Math.min(implicitWidth, chips.width - 24)
                                    text: chip.modelData
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Theme.textPrimary
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 13 // 12.5, rounded: Qt sizes text in whole pixels
                                    font.weight: Font.Medium
                                }
                                TapHandler {
                                    cursorShape: Qt.PointingHandCursor
                                    onTapped: root.presetChosen(chip.index)
                                }
                                FocusRing {}
                            }
                        }
                    }
                }

                // 6. The create button, open only.
                Item {
                    id: createSlot
                    objectName: "createButton"
                    visible: root.open
                    Layout.fillWidth: true
                    Layout.preferredHeight: 46
                    opacity: root.canCreate ? 1 : root.dimmedOpacity
                    Behavior on opacity { NumberAnimation { duration: root.layoutDuration; easing.type: Easing.OutCubic } }
                    activeFocusOnTab: root.open
                    Keys.onSpacePressed: if (root.canCreate) root.createRequested()
                    Keys.onReturnPressed: if (root.canCreate) root.createRequested()
                    Keys.onEnterPressed: if (root.canCreate) root.createRequested()
                    Accessible.role: Accessible.Button
                    Accessible.name: root.createLabel
                    Accessible.focusable: true
                    Accessible.ignored: !createSlot.visible || !createSlot.enabled
                    Accessible.onPressAction: if (root.canCreate) root.createRequested()
                    FocusRing { radius: Theme.radiusSmall + 2 }

                    HoverHandler {
                        id: createHover
                    }
                    HoverScale {
                        anchors.fill: parent
                        hoverScale: root.createHoverScale
                        hovered: createHover.hovered

                        Pressable {
                            anchors.fill: parent
                            pressedScale: root.pressedScale

                            Item {
                                anchors.fill: parent

                                Elevation {
                                    anchors.fill: createFace
                                    visible: root.canCreate
                                    radius: createFace.radius
                                    layers: [{ color: Qt.alpha(Theme.accent, 0.28), offsetX: 0, offsetY: 3, blur: 12 }]
                                }
                                AccentGradientFill {
                                    id: createFace
                                    anchors.fill: parent
                                    radius: Theme.radiusSmall
                                }
                                Text {
                                    anchors.fill: parent
                                    anchors.leftMargin: 12
                                    anchors.rightMargin: 12
                                    text: root.createLabel
                                    textFormat: Text.PlainText
                                    color: "white"
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 15
                                    font.bold: true
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    cursorShape: root.canCreate ? Qt.PointingHandCursor : Qt.ArrowCursor
                                    onClicked: {
                                        if (root.canCreate)
                                            root.createRequested()
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // Each create starts a burst afresh: the counter is the model's only row.
    Repeater {
        model: root.createdCounter > 0 ? [root.createdCounter] : []

        delegate: SuccessBurst {
            objectName: "successBurst"
            x: root.width - root.burstRightInset - width / 2
            y: (root.height - height) / 2
            size: root.burstSize
            color: Theme.success
            enabled: false
        }
    }

    SizeReporter {
        width: root.width
        height: root.implicitHeight
        active: !root.open && !root.closing
        onSizeReported: (width, height) => root.sizeReported(width, height)
    }
}
