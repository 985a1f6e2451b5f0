pragma ComponentBehavior: Bound

import QtQuick
import Korvanta

// A row of equal segments of which one is chosen; a tap on another reports
// its value. When `scrolls` is set the segments keep their natural width and
// the row scrolls sideways instead of squeezing them.
Item {
    id: root

    /// [{ value, label }]
    property var options: []
    property string current
    property bool scrolls: false

    signal chosen(string value)

    readonly property real segmentHeight: 36
    readonly property real trackPadding: 3
    readonly property real labelSize: 13
    readonly property real labelPadding: 12
    readonly property int moveDuration: 180

    implicitHeight: root.segmentHeight + 2 * root.trackPadding

    Rectangle {
        anchors.fill: parent
        radius: Theme.radiusSmall
        color: Theme.background
        border.color: Theme.border
        border.width: Theme.borderWidth
    }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.margins: root.trackPadding
        contentWidth: row.width
        contentHeight: height
        interactive: root.scrolls && contentWidth > width
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: row
            height: flick.height

            Repeater {
                model: root.options

                delegate: Rectangle {
                    id: segment

                    required property var modelData
                    required property int index
                    readonly property bool selected: modelData.value === root.current

                    objectName: "segment_" + modelData.value
                    activeFocusOnTab: true
                    Keys.onSpacePressed: if (!segment.selected) root.chosen(segment.modelData.value)
                    Keys.onReturnPressed: if (!segment.selected) root.chosen(segment.modelData.value)
                    Keys.onEnterPressed: if (!segment.selected) root.chosen(segment.modelData.value)
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: segment.modelData.label
                    Accessible.checkable: true
                    Accessible.checked: segment.selected
                    Accessible.focusable: true
                    Accessible.onPressAction: if (!segment.selected) root.chosen(segment.modelData.value)
                    height: row.height
                    width: root.scrolls
                           ? Math.max(label.implicitWidth + 2 * root.labelPadding, flick.width / Math.max(1, root.options.length))
                           : flick.width / Math.max(1, root.options.length)
                    radius: Theme.radiusSmall - root.trackPadding
                    color: segment.selected ? Theme.surface : (area.containsMouse ? Qt.alpha(Theme.accent, 0.06) : "transparent")
                    border.color: segment.selected ? Theme.border : "transparent"
                    border.width: Theme.borderWidth
                    Behavior on color { ColorAnimation { duration: root.moveDuration } }

                    Text {
                        id: label
                        anchors.fill: parent
                        anchors.leftMargin: 6
                        anchors.rightMargin: 6
                        text: Theme.withColourEmoji(segment.modelData.label)
                        textFormat: Text.RichText
                        color: segment.selected ? Theme.textPrimary : Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: root.labelSize
                        font.weight: segment.selected ? Font.DemiBold : Font.Normal
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: root.scrolls ? Text.ElideNone : Text.ElideRight
                    }

                    FocusRing { radius: segment.radius + 2 }

                    MouseArea {
                        id: area
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            if (!segment.selected)
                                root.chosen(segment.modelData.value)
                        }
                    }
                }
            }
        }
    }
}
