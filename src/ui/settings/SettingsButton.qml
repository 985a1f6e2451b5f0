import QtQuick
import QtQuick.Controls.Basic
import Korvanta

// A stadium-shaped button with an optional icon, outlined or filled with the
// accent. While `busy` it shows a small progress circle in place of the icon.
Item {
    id: root

    property string text
    property string glyph
    property bool filled: false
    property bool busy: false
    property color tone: Theme.accent
    /// What a filled button draws its label and icon in: the palette's ink
    /// for the accent, white on the other tones.
    readonly property color filledInk: Qt.colorEqual(root.tone, Theme.accent) ? Theme.onAccent : "white"

    signal clicked()

    readonly property real buttonHeight: 34
    readonly property real glyphSize: 17
    readonly property real labelSize: 13
    readonly property real sidePadding: 14
    readonly property real disabledOpacity: 0.45

    implicitWidth: content.implicitWidth + 2 * root.sidePadding
    implicitHeight: root.buttonHeight
    opacity: root.enabled ? 1 : root.disabledOpacity
    activeFocusOnTab: true

    Keys.onReturnPressed: root.clicked()
    Keys.onSpacePressed: root.clicked()
    Accessible.role: Accessible.Button
    Accessible.ignored: !visible
    Accessible.name: root.text
    Accessible.focusable: true
    Accessible.onPressAction: if (root.enabled) root.clicked()

    Pressable {
        anchors.fill: parent

        Rectangle {
            width: root.width
            height: root.height
            radius: height / 2
            color: root.filled ? root.tone
                               : (area.containsMouse && root.enabled ? Qt.alpha(root.tone, 0.08) : "transparent")
            border.color: root.filled ? "transparent" : (root.activeFocus ? root.tone : Theme.border)
            border.width: root.filled ? 0 : 1

            Row {
                id: content
                anchors.centerIn: parent
                spacing: 6

                BusyIndicator {
                    objectName: "buttonBusy"
                    visible: root.busy
                    running: root.busy
                    width: root.glyphSize
                    height: root.glyphSize
                    anchors.verticalCenter: parent.verticalCenter
                    contentItem: Item {
                        implicitWidth: root.glyphSize
                        implicitHeight: root.glyphSize
                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: "transparent"
                            border.width: 2
                            border.color: Qt.alpha(root.filled ? root.filledInk : root.tone, 0.25)
                        }
                        Rectangle {
                            width: 5
                            height: 5
                            radius: 2.5
                            x: parent.width / 2 - 2.5
                            y: -0.5
                            color: root.filled ? root.filledInk : root.tone
                        }
                        RotationAnimator on rotation {
                            running: root.busy
                            from: 0
                            to: 360
                            duration: 900
                            loops: Animation.Infinite
                        }
                    }
                }
                IconGlyph {
                    visible: !root.busy && root.glyph.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: root.glyph
                    size: root.glyphSize
                    color: root.filled ? root.filledInk : root.tone
                }
                Text {
                    objectName: "buttonLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.text
                    textFormat: Text.PlainText
                    color: root.filled ? root.filledInk : root.tone
                    font.family: Theme.fontFamily
                    font.pixelSize: root.labelSize
                    font.weight: Font.DemiBold
                }
            }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
