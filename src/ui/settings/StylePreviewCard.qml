import QtQuick
import Korvanta

// A small preview of one visual style in its own font, accent and corner
// radius. The chosen one is tinted with its accent, outlined in it, and
// shows a filled accent dot and a bold label.
Rectangle {
    id: root

    property string label
    property color styleAccent
    property string styleFont
    property real styleRadius: 12
    property bool selected: false

    signal chosen()

    readonly property real tintOpacity: 0.12
    readonly property real dotSize: 10
    readonly property real labelSize: 13
    readonly property real sampleBarHeight: 6
    readonly property int changeDuration: 160

    implicitHeight: 64
    activeFocusOnTab: true
    Keys.onSpacePressed: root.chosen()
    Keys.onReturnPressed: root.chosen()
    Keys.onEnterPressed: root.chosen()
    Accessible.role: Accessible.RadioButton
    Accessible.ignored: !visible
    Accessible.name: root.label
    Accessible.checkable: true
    Accessible.checked: root.selected
    Accessible.focusable: true
    Accessible.onPressAction: root.chosen()
    radius: root.styleRadius
    color: root.selected ? Qt.alpha(root.styleAccent, root.tintOpacity) : Theme.surface
    border.color: root.selected ? root.styleAccent : Theme.border
    border.width: root.selected ? 1.5 : Theme.borderWidth
    Behavior on color { ColorAnimation { duration: root.changeDuration } }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.top: parent.top
        anchors.topMargin: 12
        spacing: 8

        Rectangle {
            objectName: "styleDot"
            anchors.verticalCenter: parent.verticalCenter
            width: root.dotSize
            height: root.dotSize
            radius: width / 2
            color: root.selected ? root.styleAccent : "transparent"
            border.color: root.styleAccent
            border.width: 1.5
        }

        Text {
            objectName: "styleLabel"
            width: parent.width - root.dotSize - parent.spacing
            text: Theme.withColourEmoji(root.label)
            textFormat: Text.RichText
            color: Theme.textPrimary
            font.family: root.styleFont.length > 0 ? root.styleFont : Theme.fontFamily
            font.pixelSize: root.labelSize
            font.weight: root.selected ? Font.Bold : Font.Normal
            elide: Text.ElideRight
        }
    }

    // A sample of the style's accent and radius: a button-like bar and a line.
    Row {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        spacing: 6

        Rectangle {
            width: 34
            height: 14
            radius: Math.min(root.styleRadius / 2, height / 2)
            color: root.styleAccent
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: root.sampleBarHeight
            radius: height / 2
            color: Qt.alpha(Theme.textSecondary, 0.35)
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.chosen()
    }

    FocusRing { radius: root.radius + 2 }
}
