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
    /// What a reader calls the group of choices ("Color mode").
    property string groupName

    signal chosen(string value)

    /// Gives the keyboard to the segment chosen now.
    function focusCurrent(): void {
        for (let i = 0; i < segments.count; ++i) {
            const segment = segments.itemAt(i)
            if (segment && segment.selected) {
                segment.forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
    }

    readonly property real segmentHeight: 36
    readonly property real trackPadding: 3
    readonly property real labelSize: 13
    readonly property real labelPadding: 12
    readonly property int moveDuration: 180

    implicitHeight: root.segmentHeight + 2 * root.trackPadding

    Accessible.role: Accessible.Grouping
    Accessible.name: root.groupName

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
        // Cut only while it scrolls: the focus ring stands just outside a
        // segment, in the track's padding.
        clip: flick.interactive

        Row {
            id: row
            height: flick.height

            Repeater {
                id: segments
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
                    Accessible.ignored: !visible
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
                        color: segment.selected ? Theme.textPrimary : Theme.textSecondaryReadable
                        font.family: Theme.fontFamily
                        font.pixelSize: root.labelSize
                        font.weight: segment.selected ? Font.DemiBold : Font.Normal
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: root.scrolls ? Text.ElideNone : Text.ElideRight
                    }

                    // Inside the segment while the row scrolls and cuts what is outside it.
                    FocusRing {
                        gap: flick.clip ? -2 : 2
                        radius: segment.radius + gap
                    }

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
