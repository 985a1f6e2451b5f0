pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Korvanta

// A labelled drop-down. It shows `currentIndex` (the owner passes 0 when the
// stored value is not among the choices) and reports only what the user
// picks, so showing a choice never changes a stored value by itself.
Item {
    id: root

    property string label
    property var options: []
    property int currentIndex: 0
    property real boxWidth: 250

    signal picked(int index)

    readonly property real labelSize: 14
    readonly property real boxHeight: 34
    readonly property real rowHeight: 34
    readonly property real itemSize: 13
    readonly property real stackedBelow: 360

    // Label and box side by side when there is room, else stacked.
    readonly property bool stacked: root.width < root.boxWidth + root.stackedBelow * 0.5

    implicitHeight: root.stacked ? labelText.implicitHeight + 6 + root.boxHeight
                                 : Math.max(labelText.implicitHeight, root.boxHeight)

    Text {
        id: labelText
        objectName: "dropDownLabel"
        anchors.left: parent.left
        anchors.right: root.stacked ? parent.right : box.left
        anchors.rightMargin: root.stacked ? 0 : 12
        y: root.stacked ? 0 : (root.height - height) / 2
        text: root.label
        textFormat: Text.PlainText
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: root.labelSize
        font.weight: Font.Medium
        wrapMode: Text.Wrap
    }

    ComboBox {
        id: box
        objectName: "dropDownBox"
        anchors.right: parent.right
        y: root.stacked ? labelText.height + 6 : (root.height - height) / 2
        width: root.boxWidth
        height: root.boxHeight
        model: root.options
        currentIndex: root.currentIndex
        font.family: Theme.fontFamily
        font.pixelSize: root.itemSize
        onActivated: index => root.picked(index)
        Accessible.name: root.label

        contentItem: Text {
            leftPadding: 12
            rightPadding: box.indicator.width + 6
            text: box.displayText
            textFormat: Text.PlainText
            font: box.font
            color: Theme.textPrimary
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }

        indicator: IconGlyph {
            x: box.width - width - 8
            y: (box.height - height) / 2
            glyph: "\ue5c5"
            size: 20
            color: Theme.textSecondary
        }

        background: Rectangle {
            radius: Theme.radiusSmall
            color: Theme.surface
            border.color: box.activeFocus || box.popup.visible ? Theme.accent : Theme.border
            border.width: Theme.borderWidth
        }

        delegate: ItemDelegate {
            id: option

            required property var modelData
            required property int index

            objectName: "dropDownOption_" + index
            width: box.width
            height: root.rowHeight
            highlighted: box.highlightedIndex === index
            contentItem: Text {
                text: option.modelData
                textFormat: Text.PlainText
                color: option.index === box.currentIndex ? Theme.accent : Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: root.itemSize
                font.weight: option.index === box.currentIndex ? Font.DemiBold : Font.Normal
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                color: option.highlighted ? Qt.alpha(Theme.accent, 0.1) : "transparent"
                radius: Theme.radiusSmall - 4
            }
        }

        popup: Popup {
            y: box.height + 4
            width: box.width
            implicitHeight: contentItem.implicitHeight + 2 * padding
            padding: 4

            contentItem: ListView {
                clip: true
                implicitHeight: contentHeight
                model: box.popup.visible ? box.delegateModel : null
                currentIndex: box.highlightedIndex
                boundsBehavior: Flickable.StopAtBounds
            }

            background: Rectangle {
                color: Theme.surface
                radius: Theme.radiusSmall + 2
                border.color: Theme.border
                border.width: Theme.borderWidth
            }
        }
    }
}
