import QtQuick
import QtQuick.Controls.Basic
import Korvanta

// A switch row: a title, an optional second line (which may carry an icon
// and its own colour) and a switch whose track takes the accent while on.
// A tap anywhere on the row flips it; the new state is reported, the shown
// state follows `checked` from outside.
Item {
    id: root

    property string title
    property string subtitle
    property color subtitleColor: Theme.textSecondaryReadable
    /// A Material icon shown before the second line, or "".
    property string subtitleGlyph
    property color subtitleGlyphColor: root.subtitleColor
    property bool checked: false

    signal toggled(bool on)

    readonly property real titleSize: 14
    readonly property real subtitleSize: 12
    readonly property real trackWidth: 40
    readonly property real trackHeight: 24
    readonly property real knobInset: 3
    readonly property int slideDuration: 160

    implicitHeight: Math.max(texts.implicitHeight, root.trackHeight)

    activeFocusOnTab: true
    Keys.onSpacePressed: root.toggled(!root.checked)
    Keys.onReturnPressed: root.toggled(!root.checked)
    Keys.onEnterPressed: root.toggled(!root.checked)
    Accessible.role: Accessible.CheckBox
    Accessible.ignored: !visible
    Accessible.name: root.title
    Accessible.description: root.subtitle
    Accessible.checkable: true
    Accessible.checked: root.checked
    Accessible.focusable: true
    Accessible.onPressAction: root.toggled(!root.checked)
    Accessible.onToggleAction: root.toggled(!root.checked)

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: track.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Text {
            objectName: "toggleTitle"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: root.titleSize
            font.weight: Font.Medium
            wrapMode: Text.Wrap
        }

        Row {
            width: parent.width
            spacing: 4
            visible: root.subtitle.length > 0

            IconGlyph {
                visible: root.subtitleGlyph.length > 0
                glyph: root.subtitleGlyph
                size: 14
                color: root.subtitleGlyphColor
            }
            Text {
                objectName: "toggleSubtitle"
                width: parent.width - (root.subtitleGlyph.length > 0 ? 18 : 0)
                text: root.subtitle
                textFormat: Text.PlainText
                color: root.subtitleColor
                font.family: Theme.fontFamily
                font.pixelSize: root.subtitleSize
                wrapMode: Text.Wrap
            }
        }
    }

    Rectangle {
        id: track
        objectName: "toggleTrack"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: root.trackWidth
        height: root.trackHeight
        radius: height / 2
        color: root.checked ? Theme.accent : Qt.alpha(Theme.textSecondary, 0.35)
        Behavior on color { ColorAnimation { duration: root.slideDuration } }

        Rectangle {
            width: parent.height - 2 * root.knobInset
            height: width
            radius: width / 2
            y: root.knobInset
            x: root.checked ? parent.width - width - root.knobInset : root.knobInset
            color: "white"
            Behavior on x { NumberAnimation { duration: root.slideDuration; easing.type: Easing.OutCubic } }
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.toggled(!root.checked)
    }

    FocusRing { control: root; radius: Theme.radiusSmall; gap: 4 }
}
