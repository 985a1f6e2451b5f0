import QtQuick
import Korvanta

// The head of a group of cards: its title in capitals, the number of cards
// in a small badge and a hairline to the end of the row.
Item {
    id: root

    property string title
    property int count: 0

    implicitHeight: 30
    Accessible.role: Accessible.Heading
    Accessible.ignored: !visible || !enabled
    Accessible.name: root.title

    Row {
        id: label
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 12 // 11.5, rounded: Qt sizes text in whole pixels
            font.weight: Font.Bold
            font.letterSpacing: 0.9
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(20, badge.implicitWidth + 10)
            height: 18
            radius: 10
            color: Theme.surfaceMuted
            border.color: Theme.divider
            border.width: Theme.borderWidth
            Text {
                id: badge
                anchors.centerIn: parent
                text: String(root.count)
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: 11 // 10.5, rounded: Qt sizes text in whole pixels
                font.weight: Font.Bold
            }
        }
    }

    Rectangle {
        anchors.left: label.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: 1
        color: Theme.divider
    }
}
