import QtQuick
import QtQuick.Controls.Basic
import Korvanta

// The status line of the toolbar: the overdue, today and later counts side
// by side (a zero is left out), cross-fading with a small scale whenever one
// of them changes; its tooltip spells the counts out.
Item {
    id: root

    property int overdue: 0
    property int today: 0
    property int later: 0
    property string tooltip

    readonly property int changeDuration: 200
    readonly property string countsKey: overdue + "/" + today + "/" + later

    implicitHeight: 30

    onCountsKeyChanged: change.restart()

    // The keyboard reaches the counts as the pointer does: focused, the
    // line shows its tooltip, and a reader hears the counts spelled out.
    activeFocusOnTab: true
    Accessible.role: Accessible.StatusBar
    Accessible.name: root.tooltip.split("\n").join(", ")
    Accessible.focusable: true
    Accessible.ignored: !visible || !enabled

    Row {
        id: counts
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        transformOrigin: Item.Left

        Repeater {
            model: [
                { count: root.overdue, color: Theme.danger },
                { count: root.today, color: Theme.accent },
                { count: root.later, color: Theme.textSecondary }
            ]

            delegate: Text {
                required property var modelData

                visible: modelData.count > 0
                text: String(modelData.count)
                textFormat: Text.PlainText
                color: modelData.color
                font.family: Theme.fontFamily
                font.pixelSize: 13 // 12.5, rounded: Qt sizes text in whole pixels
                font.weight: Font.DemiBold
            }
        }
    }

    SequentialAnimation {
        id: change
        ParallelAnimation {
            NumberAnimation { target: counts; property: "opacity"; from: 0; to: 1; duration: root.changeDuration; easing.type: Easing.OutCubic }
            NumberAnimation { target: counts; property: "scale"; from: 0.9; to: 1; duration: root.changeDuration; easing.type: Easing.OutCubic }
        }
    }

    HoverHandler {
        id: hover
    }

    ThemedToolTip {
        visible: hover.hovered || root.activeFocus
        text: root.tooltip
    }

    FocusRing {
        anchors.fill: undefined
        x: counts.x - root.ring
        y: (root.height - height) / 2
        width: Math.max(counts.width, 12) + 2 * root.ring
        height: root.height - 4
        radius: height / 2
        control: root
    }
    readonly property real ring: 6
}
