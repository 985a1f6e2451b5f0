import QtQuick
import Korvanta

// A small round sample of one palette for the style menu: the palette's
// background with its accent gradient inside, outlined in the accent when
// it is the style in force.
Item {
    id: root

    property string style: "classic"
    property bool dark: false
    property bool selected: false

    readonly property var colours: Theme.swatch(root.style, root.dark)

    readonly property real swatchSize: 26
    readonly property real innerInset: 3
    readonly property real selectedOutline: 2
    readonly property real plainOutline: 1
    readonly property int changeDuration: 200

    implicitWidth: root.swatchSize
    implicitHeight: root.swatchSize

    Rectangle {
        id: outer
        objectName: "swatchOuter"
        anchors.fill: parent
        radius: width / 2
        color: root.colours.background
        border.color: root.selected ? root.colours.accent : root.colours.border
        border.width: root.selected ? root.selectedOutline : root.plainOutline

        Behavior on color { ColorAnimation { duration: root.changeDuration } }
        Behavior on border.color { ColorAnimation { duration: root.changeDuration } }
        Behavior on border.width { NumberAnimation { duration: root.changeDuration } }
    }

    // A vertical gradient turned a quarter back runs from the top-left to
    // the bottom-right; the circle hides the turn.
    Rectangle {
        objectName: "swatchInner"
        anchors.fill: parent
        anchors.margins: root.innerInset
        radius: width / 2
        rotation: -45
        antialiasing: true
        gradient: Gradient {
            GradientStop {
                position: 0
                color: root.colours.first
                Behavior on color { ColorAnimation { duration: root.changeDuration } }
            }
            GradientStop {
                position: 1
                color: root.colours.second
                Behavior on color { ColorAnimation { duration: root.changeDuration } }
            }
        }
    }
}
