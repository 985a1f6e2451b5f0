import QtQuick
import Korvanta

// The note at the top of the list after a create: what was made and when it
// is due. It pops in with every create and closes by itself after a while,
// or at once with its cross.
Item {
    id: root

    property string heading
    property string title
    property string dueLabel
    /// What a screen reader calls the close cross.
    property string closeLabel

    signal closeRequested()

    readonly property real gapBelow: 12
    readonly property real accentBarWidth: 3

    implicitHeight: card.height + root.gapBelow
    // Announced as it appears: what was made and when it is due.
    Accessible.role: Accessible.AlertMessage
    Accessible.name: root.heading + " " + root.title + ", " + root.dueLabel

    PopIn {
        width: root.width

        Item {
            width: root.width
            height: card.height

            Elevation {
                anchors.fill: parent
                layers: Theme.shadowSoft
                radius: Theme.radiusLarge
            }
            Rectangle {
                id: card
                objectName: "createdBanner"
                width: parent.width
                height: content.implicitHeight + 24
                radius: Theme.radiusLarge
                color: Theme.surface
                border.color: Qt.alpha(Theme.accent, 0.4)
                border.width: Theme.borderWidth

                Column {
                    id: content
                    x: 14
                    y: 12
                    width: parent.width - 28
                    spacing: 8

                    Item {
                        width: parent.width
                        height: 22

                        IconGlyph {
                            id: tick
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: "\ue86c"
                            size: 18
                            color: Theme.success
                        }
                        Text {
                            anchors.left: tick.right
                            anchors.leftMargin: 6
                            anchors.right: closeButton.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: Theme.withColourEmoji(root.heading)
                            textFormat: Text.RichText
                            color: Theme.textPrimary
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                            font.weight: Font.Bold
                            elide: Text.ElideRight
                        }
                        ComposerIconButton {
                            id: closeButton
                            objectName: "createdBannerClose"
                            anchors.right: parent.right
                            anchors.rightMargin: -8
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: "\ue5cd"
                            iconSize: 16
                            color: Theme.textSecondary
                            accessibleName: root.closeLabel
                            onClicked: root.closeRequested()
                        }
                    }

                    Rectangle {
                        id: quoteBox
                        width: parent.width
                        height: quote.implicitHeight + 14
                        radius: Theme.radiusSmall
                        color: Theme.surfaceMuted

                        // The bar is the box's own rounded shape cut to its
                        // left edge, so it follows the corners.
                        Item {
                            objectName: "createdBannerBar"
                            width: root.accentBarWidth
                            height: parent.height
                            clip: true
                            Rectangle {
                                width: quoteBox.width
                                height: quoteBox.height
                                radius: quoteBox.radius
                                color: Theme.accent
                            }
                        }
                        Text {
                            id: quote
                            objectName: "createdBannerTitle"
                            x: 12
                            y: 7
                            width: parent.width - 20
                            text: root.title
                            textFormat: Text.PlainText
                            color: Theme.textPrimary
                            font.family: Theme.fontFamily
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            wrapMode: Text.Wrap
                        }
                    }

                    Row {
                        spacing: 5
                        IconGlyph {
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: "\ue878"
                            size: 15
                            color: Theme.accent
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.dueLabel
                            textFormat: Text.PlainText
                            color: Theme.accent
                            font.family: Theme.fontFamily
                            font.pixelSize: 13 // 12.5, rounded: Qt sizes text in whole pixels
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }
        }
    }
}
