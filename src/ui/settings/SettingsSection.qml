import QtQuick
import Korvanta

// One section of the settings: a heading above a rounded group card that
// stacks whatever is declared inside it.
Column {
    id: root

    property string heading
    default property alias content: card.data

    readonly property real headingSize: 13
    readonly property real headingGap: 8
    readonly property real cardPadding: 14
    readonly property real cardSpacing: 12

    spacing: root.headingGap

    Text {
        objectName: "sectionHeading"
        width: parent.width
        leftPadding: 4
        text: root.heading
        textFormat: Text.PlainText
        color: Theme.textSecondaryReadable
        Accessible.role: Accessible.Heading
        Accessible.name: root.heading
        font.family: Theme.fontFamily
        font.pixelSize: root.headingSize
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
    }

    Rectangle {
        width: parent.width
        height: card.implicitHeight + 2 * root.cardPadding
        radius: Theme.radiusLarge - 6
        color: Theme.surfaceMuted
        border.color: Theme.divider
        border.width: Theme.borderWidth

        Column {
            id: card
            x: root.cardPadding
            y: root.cardPadding
            width: parent.width - 2 * root.cardPadding
            spacing: root.cardSpacing
        }
    }
}
