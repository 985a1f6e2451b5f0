import QtQuick
import QtQuick.Controls.Basic
import Korvanta

// The theme's tooltip for the item it is declared in: a pill that contrasts
// with the window (dark with white text over a light palette, light with
// near-black text over a dark one), shown after the pointer has rested
// 450 ms. Declare it with `visible` bound to the hover; the tooltip itself is
// only made while wanted, so a screen full of buttons stays cheap to build.
Item {
    id: root

    property string text

    readonly property int restDelay: 450

    width: 0
    height: 0

    Loader {
        active: root.visible && root.text.length > 0
        sourceComponent: ToolTip {
            id: tip
            objectName: "themedToolTip"

            parent: root.parent
            visible: true
            delay: root.restDelay
            text: root.text
            padding: 0
            leftPadding: 10
            rightPadding: 10
            topPadding: 5
            bottomPadding: 5

            contentItem: Text {
                objectName: "toolTipText"
                text: tip.text
                textFormat: Text.PlainText
                color: Theme.tooltipText
                font.family: Theme.fontFamily
                font.pixelSize: 12
                wrapMode: Text.NoWrap
            }

            // A pill for one line; more lines would crowd its round ends.
            background: Rectangle {
                radius: tip.contentItem.lineCount > 1 ? Theme.radiusSmall : height / 2
                color: Theme.tooltipBackground
            }
        }
    }
}
