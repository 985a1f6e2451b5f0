pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Korvanta

// One reminder as a card: the completion circle, the title, where it came
// from and when it is due; a tap expands it into its row of actions. It
// leaves its list with an exit animation, grows a little under the pointer,
// arrives with an entrance and glows while highlighted.
//
// A list may reuse the card for another reminder: `restart()` then makes it
// as if just built for the reminder it shows now.
Item {
    id: root

    required property var card
    /// The width the card takes (the list's content width).
    property real cardWidth: 300
    /// Where the mouse pointer is over the card, in the card's own
    /// coordinates, or null. The list watches the pointer once for all its
    /// cards and gives none while it moves under a still pointer.
    property var pointer: null
    /// The pointer is over the card's body.
    readonly property bool hovered: root.pointer !== null && root.pointer.x >= 0 && root.pointer.y >= 0
                                    && root.pointer.x < body.width && root.pointer.y < body.height

    signal toggled()
    signal circleTapped()
    signal actionTriggered(string key)
    signal originTapped()

    readonly property real gapBelow: 6
    readonly property real collapseDuration: 320
    readonly property int highlightDuration: 160
    readonly property int restDuration: 420
    readonly property bool highlighted: root.card.highlight !== ""
    readonly property color highlightColour: root.toneColour(root.card.highlight)
    readonly property color fillColour: root.highlighted ? Qt.tint(Theme.surface, Qt.alpha(root.highlightColour, 0.1)) : Theme.surface
    readonly property color outlineColour: root.highlighted ? root.highlightColour
                                         : root.card.expanded ? Qt.alpha(Theme.accent, 0.8) : Theme.border
    /// Done is playing: the card leaves as completed, or a series stays and
    /// moves on to its next occurrence once it has played.
    readonly property bool completing: root.card.exitKind === "complete" || root.card.advancing === true
    readonly property bool quietTitle: root.card.isCompleted || root.completing || root.card.exitKind === "delete"
    readonly property bool struck: root.card.isCompleted || root.completing
    /// Leaving as completed, the strike is drawn in the success colour.
    readonly property bool successStrike: root.completing
    /// What a screen reader says for the card: its title, and when it is
    /// due as the card shows it ("Pay the bill, overdue, today at 17:28").
    readonly property string spokenName: {
        const parts = [root.card.title]
        if (root.card.showMeta) {
            const overdue = (root.card.overdueLabel ?? "").replace(/\s*·\s*$/, "")
            if (overdue !== "")
                parts.push(overdue.toLowerCase())
            if (root.card.dueText)
                parts.push(root.card.dueText)
            if (root.card.recurrenceText)
                parts.push(root.card.recurrenceText)
        }
        return parts.join(", ")
    }

    function toneColour(tone: string): color {
        switch (tone) {
        case "success": return Theme.success
        case "danger": return Theme.danger
        case "accent": return Theme.accent
        case "secondary": return Theme.textSecondary
        }
        return "transparent"
    }

    implicitWidth: exit.implicitWidth
    implicitHeight: exit.implicitHeight + root.gapBelow

    onFillColourChanged: root.recolour()
    onOutlineColourChanged: root.recolour()
    Component.onCompleted: {
        root.showColours()
        // Its empty labels would otherwise make every move of the list
        // visit the whole card.
        EmptyTexts.unwatchViewport(root)
    }

    /// Makes the card as if just built for the reminder it shows now: none
    /// of the motions under way for the one it showed before goes on (an
    /// exit, a glow, a change of colour), and its entrance plays.
    function restart(): void {
        exit.restart()
        hoverScale.restart()
        entrance.restart()
        glowPulse.restart()
        circle.restart()
        root.showColours()
    }

    function showColours(): void {
        colourMotion.stop()
        body.color = root.fillColour
        body.border.color = root.outlineColour
    }

    function recolour(): void {
        colourMotion.stop()
        fillMotion.to = root.fillColour
        outlineMotion.to = root.outlineColour
        const duration = root.highlighted ? root.highlightDuration : root.restDuration
        fillMotion.duration = duration
        outlineMotion.duration = duration
        colourMotion.start()
    }

    ParallelAnimation {
        id: colourMotion
        ColorAnimation {
            id: fillMotion
            target: body
            property: "color"
            easing.type: Easing.OutCubic
        }
        ColorAnimation {
            id: outlineMotion
            target: body
            property: "border.color"
            easing.type: Easing.OutCubic
        }
    }

    // A list item for the keyboard and the reader: Enter opens and closes
    // it, Space does what its circle does, and Tab goes on to its actions.
    activeFocusOnTab: true
    Keys.onReturnPressed: root.toggled()
    Keys.onEnterPressed: root.toggled()
    Keys.onSpacePressed: root.circleTapped()
    Accessible.role: Accessible.ListItem
    Accessible.name: root.spokenName
    Accessible.description: root.card.spokenState ?? ""
    Accessible.focusable: true
    // Out of the reader's tree while the open composer or a dialog covers it.
    Accessible.ignored: !root.enabled
    Accessible.onPressAction: root.toggled()

    CardExit {
        id: exit
        objectName: "cardExit"
        exitKind: root.card.exitKind
        exitDelay: root.card.exitDelay
        collapseDuration: root.collapseDuration

        HoverScale {
            id: hoverScale
            hoverScale: 1.006
            hovered: root.hovered

            CardEntrance {
                id: entrance
                objectName: "cardEntrance"
                fresh: root.card.fresh
                pictureAllowed: !hoverScale.scaled
                inkAreas: elevation.inkAreas.concat(
                    glowPulse.inkAreas,
                    focusRing.visible ? [Qt.rect(focusRing.x, focusRing.y, focusRing.width, focusRing.height)] : [])

                GlowPulse {
                    id: glowPulse
                    glowColor: root.highlighted ? root.highlightColour : undefined
                    hold: root.card.exitKind === "complete" || root.card.exitKind === "delete"
                    radius: Theme.radiusLarge

                    Rectangle {
                        id: body
                        objectName: "cardBody"
                        width: root.cardWidth
                        height: content.implicitHeight + 2 * 9
                        radius: Theme.radiusLarge
                        // Colours from showColours() and recolour().
                        border.width: Theme.borderWidth + (root.highlighted || root.card.expanded ? 0.5 : 0)

                        FocusRing {
                            id: focusRing
                            control: root
                            radius: Theme.radiusLarge + 2
                        }

                        Elevation {
                            id: elevation
                            z: -1
                            anchors.fill: parent
                            layers: root.card.expanded && !root.highlighted
                                    ? Theme.shadowSoft.concat([{ color: Qt.alpha(Theme.accent, 0.12), offsetX: 0, offsetY: 2, blur: 14 }])
                                    : Theme.shadowSoft
                            radius: parent.radius
                            opaqueAbove: true
                        }

                        MouseArea {
                            // Beneath the circle, links and buttons, which
                            // take their own taps.
                            anchors.fill: parent
                            onClicked: root.toggled()
                        }

                        CompletionCircle {
                            id: circle
                            objectName: "completionCircle"
                            x: 12
                            y: 9 + 1
                            completed: root.card.isCompleted
                            completing: root.completing
                            overdue: root.card.overdue
                            isTrash: root.card.isTrash
                            hovered: root.pointer !== null
                                     && circle.contains(circle.mapFromItem(root, root.pointer.x, root.pointer.y))
                            accessibleName: root.card.circleLabel ?? ""
                            onTapped: root.circleTapped()
                        }

                        Column {
                            id: content
                            x: circle.x + circle.width + 10
                            y: 9
                            width: body.width - x - 12
                            spacing: 3

                            Text {
                                id: title
                                objectName: "cardTitle"
                                width: parent.width
                                text: root.card.title
                                textFormat: Text.PlainText
                                color: root.quietTitle ? Theme.textSecondary : Theme.textPrimary
                                font.family: Theme.fontFamily
                                font.pixelSize: 15 // 14.5, rounded: Qt sizes text in whole pixels
                                font.weight: Font.DemiBold
                                // The text's own strike is in the text's colour;
                                // the exit's is drawn below in its own.
                                font.strikeout: root.struck && !root.successStrike
                                lineHeight: 1.3
                                wrapMode: Text.Wrap
                                maximumLineCount: root.card.expanded ? 1000 : 2
                                elide: Text.ElideRight

                                /// Where each laid-out line's ink runs: {x, y, width}.
                                property var inkLines: []
                                onTextChanged: title.inkLines = []
                                onWidthChanged: title.inkLines = []
                                onLineLaidOut: line => {
                                    const lines = line.number === 0 ? [] : title.inkLines.slice()
                                    lines[line.number] = { x: line.x, y: line.y, width: line.implicitWidth }
                                    title.inkLines = lines
                                }

                                FontMetrics {
                                    id: titleMetrics
                                    font: title.font
                                }
                                Repeater {
                                    model: root.successStrike ? title.inkLines : []
                                    delegate: Rectangle {
                                        required property var modelData
                                        objectName: "successStrike"
                                        x: modelData.x
                                        y: modelData.y + titleMetrics.ascent - titleMetrics.strikeOutPosition
                                           - height / 2
                                        width: modelData.width
                                        height: Math.max(1, titleMetrics.lineWidth)
                                        color: Theme.success
                                    }
                                }
                            }

                            // The whole row, envelope and text, is the link.
                            Row {
                                id: originRow
                                objectName: "cardOriginRow"
                                visible: root.card.originText !== ""
                                spacing: 4
                                IconGlyph {
                                    id: originIcon
                                    anchors.verticalCenter: parent.verticalCenter
                                    glyph: "\ue158"
                                    size: 14
                                    color: Theme.textSecondary
                                }
                                Text {
                                    objectName: "cardOrigin"
                                    anchors.verticalCenter: parent.verticalCenter
                                    // As wide as the origin needs, ending in an
                                    // ellipsis at the card's edge.
                                    width: Math.min(implicitWidth, content.width - originIcon.width - originRow.spacing)
                                    text: root.card.originText
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: root.card.originLink ? Theme.accent : Theme.textSecondary
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 13 // 12.5, rounded: Qt sizes text in whole pixels
                                    font.underline: root.card.originLink
                                    font.weight: root.card.originLink ? Font.DemiBold : Font.Normal
                                }
                                TapHandler {
                                    enabled: root.card.originLink
                                    // Grabbed at the press: the card beneath
                                    // must not toggle as well.
                                    gesturePolicy: TapHandler.ReleaseWithinBounds
                                    cursorShape: Qt.PointingHandCursor
                                    onTapped: root.originTapped()
                                }
                            }

                            Flow {
                                width: parent.width
                                visible: root.card.showMeta
                                spacing: 6

                                Text {
                                    visible: root.card.overdueLabel !== ""
                                    text: root.card.overdueLabel
                                    textFormat: Text.PlainText
                                    color: Theme.danger
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 12 // 11.5, rounded: Qt sizes text in whole pixels
                                    font.weight: Font.DemiBold
                                }
                                Text {
                                    objectName: "cardDue"
                                    text: root.card.dueText
                                    textFormat: Text.PlainText
                                    color: root.toneColour(root.card.dueTone)
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 13 // 12.8, rounded: Qt sizes text in whole pixels
                                    font.weight: root.card.dueTone === "secondary" ? Font.Medium : Font.Bold
                                }
                                Text {
                                    visible: root.card.relativeText !== ""
                                    text: root.card.relativeText
                                    textFormat: Text.PlainText
                                    color: Theme.textSecondary
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 12 // 12.2, rounded: Qt sizes text in whole pixels
                                    font.italic: true
                                }
                                // A series: the repeat glyph and its rule
                                // in words, beside the occurrence's due time.
                                Row {
                                    objectName: "cardRecurrence"
                                    visible: root.card.recurrenceText !== ""
                                    spacing: 3
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: root.card.recurrenceText
                                    IconGlyph {
                                        id: repeatGlyph
                                        anchors.verticalCenter: parent.verticalCenter
                                        glyph: "\ue040"
                                        size: 13
                                        color: Theme.textSecondary
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: Math.min(implicitWidth, content.width - repeatGlyph.width - 3)
                                        text: root.card.recurrenceText
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        color: Theme.textSecondary
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 12
                                    }
                                }
                                Text {
                                    visible: root.card.repeatText !== ""
                                    text: root.card.repeatText
                                    textFormat: Text.PlainText
                                    color: Theme.textSecondary
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 11
                                }
                            }

                            Item {
                                visible: root.card.expanded
                                width: parent.width
                                height: 9
                                Rectangle {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width
                                    height: 1
                                    color: Theme.divider
                                }
                            }

                            Flow {
                                objectName: "cardActions"
                                visible: root.card.expanded
                                width: parent.width
                                spacing: 6

                                Repeater {
                                    model: root.card.expanded ? root.card.actions : []

                                    delegate: CardAction {
                                        onTriggered: key => root.actionTriggered(key)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
