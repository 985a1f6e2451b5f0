import QtQuick
import Korvanta

// An action of a card dialog: a plain text button (Cancel) or a filled one
// on the accent colour with a bold label (Save). A disabled button is faded
// and ignores the pointer.
Pressable {
    id: root

    property string label
    property string glyph
    property bool filled: false
    /// What a reader calls the button: its label, or a name for an icon alone.
    property string spokenName: root.label

    signal clicked()

    readonly property real buttonHeight: 36
    readonly property real sidePadding: 14
    readonly property real hoverInkOpacity: 0.08
    readonly property real disabledOpacity: 0.45
    readonly property color ink: root.filled ? Theme.onAccent : Theme.textPrimary

    width: labelRow.implicitWidth + 2 * root.sidePadding
    height: root.buttonHeight
    pressedScale: 0.96
    opacity: root.enabled ? 1 : root.disabledOpacity
    activeFocusOnTab: root.enabled
    Keys.onSpacePressed: root.clicked()
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    Accessible.role: Accessible.Button
    Accessible.name: root.spokenName
    Accessible.ignored: !root.visible
    Accessible.focusable: true
    Accessible.onPressAction: if (root.enabled) root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: Theme.radiusSmall
        color: root.filled ? Theme.accent
                           : Qt.alpha(Theme.textPrimary, hover.hovered && root.enabled ? root.hoverInkOpacity : 0)
    }

    Row {
        id: labelRow
        anchors.centerIn: parent
        spacing: 5

        IconGlyph {
            visible: root.glyph !== ""
            anchors.verticalCenter: parent.verticalCenter
            glyph: root.glyph
            size: 18
            color: root.ink
        }
        Text {
            visible: root.label !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textFormat: Text.PlainText
            color: root.ink
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: root.filled ? Font.Bold : Font.Medium
        }
    }

    // A mouse area, not a tap handler: a handler's grab outlives a popup
    // that closes from its own tap, and the next press then counts as a
    // press outside the dialog beneath.
    MouseArea {
        id: hover
        readonly property bool hovered: hover.containsMouse
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }

    FocusRing { control: root; radius: Theme.radiusSmall + 2 }
}
