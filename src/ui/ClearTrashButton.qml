import QtQuick
import Korvanta

// "Empty Trash on this device": right-aligned, destructive, no question asked.
Item {
    id: root

    property string label

    signal clicked()

    implicitHeight: 36

    Pressable {
        objectName: "clearTrash"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        pressedScale: 0.94
        width: row.implicitWidth + 16
        height: 30

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 5
            IconGlyph {
                anchors.verticalCenter: parent.verticalCenter
                glyph: "\uf0ff"
                size: 16
                color: Theme.danger
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.label
                textFormat: Text.PlainText
                color: Theme.danger
                font.family: Theme.fontFamily
                font.pixelSize: 13 // 12.5, rounded: Qt sizes text in whole pixels
                font.weight: Font.DemiBold
            }
        }
        TapHandler {
            cursorShape: Qt.PointingHandCursor
            onTapped: root.clicked()
        }
    }
}
