pragma ComponentBehavior: Bound
import QtQuick
import Korvanta

// What a section shows without cards: for the active list an alarm clock, a
// hint and sample prompts to start from; for the trash a bin; for the
// completed list a line of text.
Item {
    id: root

    /// "active", "completed" or "trash".
    property string kind
    property string text
    property var samples: []

    signal samplePicked(int index)

    implicitHeight: column.implicitHeight + 48

    Column {
        id: column
        y: 32
        width: parent.width
        spacing: 14

        Rectangle {
            visible: root.kind === "active"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 52
            height: 52
            radius: 26
            color: Theme.surfaceMuted
            border.color: Theme.divider
            border.width: Theme.borderWidth
            IconGlyph {
                anchors.centerIn: parent
                glyph: "\ue855"
                size: 26
                color: Theme.textSecondary
            }
        }

        IconGlyph {
            visible: root.kind === "trash"
            anchors.horizontalCenter: parent.horizontalCenter
            glyph: "\ue872"
            size: 36
            color: Theme.textSecondary
            opacity: 0.5
        }

        Text {
            width: parent.width - 24
            anchors.horizontalCenter: parent.horizontalCenter
            text: Theme.withColourEmoji(root.text)
            textFormat: Text.RichText
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 15 // 14.5, rounded: Qt sizes text in whole pixels
            lineHeight: 1.4
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }

        CentredFlow {
            objectName: "samples"
            visible: root.samples.length > 0
            width: parent.width
            height: implicitHeight
            spacing: 8

            Repeater {
                model: root.samples

                delegate: Pressable {
                    id: chip

                    required property string modelData
                    required property int index

                    objectName: "sample_" + index
                    activeFocusOnTab: true
                    Keys.onSpacePressed: root.samplePicked(chip.index)
                    Keys.onReturnPressed: root.samplePicked(chip.index)
                    Keys.onEnterPressed: root.samplePicked(chip.index)
                    Accessible.role: Accessible.Button
                    Accessible.ignored: !visible || !enabled
                    Accessible.name: chip.modelData
                    Accessible.focusable: true
                    Accessible.onPressAction: root.samplePicked(chip.index)
                    pressedScale: 0.94
                    width: chipText.implicitWidth + 20
                    height: 28

                    Rectangle {
                        anchors.fill: parent
                        radius: Theme.radiusSmall
                        color: Theme.surface
                        border.color: Theme.divider
                        border.width: Theme.borderWidth
                    }
                    Text {
                        id: chipText
                        anchors.centerIn: parent
                        text: chip.modelData
                        textFormat: Text.PlainText
                        color: Theme.accent
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.Medium
                    }
                    TapHandler {
                        cursorShape: Qt.PointingHandCursor
                        onTapped: root.samplePicked(chip.index)
                    }
                    FocusRing { control: chip; radius: Theme.radiusSmall + 2 }
                }
            }
        }
    }
}
