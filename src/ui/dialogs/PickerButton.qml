import QtQuick
import Korvanta

// One of the reschedule dialog's two outlined buttons: an icon and the
// picked date or time. It opens its picker.
Pressable {
    id: root

    property string glyph
    property string label
    /// Space between the outline and the content on each side.
    property real sidePadding: 16
    /// What a reader calls the button: what it picks and its value.
    property string spokenName: root.label

    signal clicked()

    readonly property real buttonHeight: 40
    readonly property real hoverInkOpacity: 0.06

    height: root.buttonHeight
    pressedScale: 0.97
    activeFocusOnTab: true
    Keys.onSpacePressed: root.clicked()
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    Accessible.role: Accessible.Button
    Accessible.name: root.spokenName
    Accessible.ignored: !root.visible
    Accessible.focusable: true
    Accessible.onPressAction: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: Theme.radiusSmall
        color: Qt.alpha(Theme.accent, hover.hovered ? root.hoverInkOpacity : 0)
        border.color: Theme.border
        border.width: Theme.borderWidth
    }

    Row {
        anchors.centerIn: parent
        spacing: 6

        IconGlyph {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            glyph: root.glyph
            size: 18
            color: Theme.accent
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, root.width - 2 * root.sidePadding - icon.width - 6)
            text: root.label
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 13 // 12.5, rounded: Qt sizes text in whole pixels
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: root.clicked()
    }

    FocusRing { control: root; radius: Theme.radiusSmall + 2 }
}
