import QtQuick
import Korvanta

// A small round icon button of the composer (clear, full screen): a circle
// that tints under the mouse pointer and shrinks while pressed.
Item {
    id: root

    property string glyph
    property color color: Theme.textSecondary
    property real iconSize: 20
    /// Shown after the pointer rests on the button; empty for none.
    property string tooltip
    /// What a screen reader calls the button: its tooltip unless given.
    property string accessibleName: root.tooltip

    signal clicked()

    activeFocusOnTab: true
    Keys.onSpacePressed: root.clicked()
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    Accessible.role: Accessible.Button
    Accessible.ignored: !visible || !enabled
    Accessible.name: root.accessibleName
    Accessible.focusable: true
    Accessible.onPressAction: root.clicked()

    readonly property real buttonSize: 32
    readonly property real pressedScale: 0.88
    readonly property real hoverInkOpacity: 0.08
    readonly property real pressInkOpacity: 0.16

    implicitWidth: root.buttonSize
    implicitHeight: root.buttonSize

    Pressable {
        anchors.fill: parent
        pressedScale: root.pressedScale

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Qt.alpha(root.color, area.pressed ? root.pressInkOpacity
                                      : area.containsMouse ? root.hoverInkOpacity : 0)
        }

        IconGlyph {
            anchors.centerIn: parent
            glyph: root.glyph
            size: root.iconSize
            color: root.color
        }

        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.clicked()
        }

        ThemedToolTip {
            visible: area.containsMouse && text.length > 0
            text: root.tooltip
        }
    }

    FocusRing {}
}
