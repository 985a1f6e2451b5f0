import QtQuick
import Korvanta

// "Empty Trash on this device": right-aligned, destructive, no question asked.
Item {
    id: root

    property string label

    signal clicked()

    implicitHeight: 36

    Pressable {
        id: button
        objectName: "clearTrash"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        pressedScale: 0.94
        width: row.implicitWidth + 16
        height: 30
        activeFocusOnTab: true
        Keys.onSpacePressed: root.clicked()
        Keys.onReturnPressed: root.clicked()
        Keys.onEnterPressed: root.clicked()
        Accessible.role: Accessible.Button
        Accessible.ignored: !visible || !enabled
        Accessible.name: root.label
        Accessible.focusable: true
        Accessible.onPressAction: root.clicked()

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
        FocusRing { control: button; radius: 17 }
    }
}
