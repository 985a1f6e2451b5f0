import QtQuick
import QtQuick.Controls.Basic
import Korvanta

// The theme's tooltip: a pill that contrasts with the window (dark with white
// text over a light palette, light with near-black text over a dark one),
// shown after the pointer has rested 450 ms.
ToolTip {
    id: root

    readonly property int restDelay: 450

    delay: root.restDelay
    padding: 0
    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5

    contentItem: Text {
        text: root.text
        color: Theme.tooltipText
        font.family: Theme.fontFamily
        font.pixelSize: 12
        wrapMode: Text.NoWrap
    }

    background: Rectangle {
        radius: height / 2
        color: Theme.tooltipBackground
    }
}
