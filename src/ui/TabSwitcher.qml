import QtQuick
import QtQuick.Controls.Basic
import Korvanta

// The tab switcher: a circular search button and the two-segment control of
// the active and completed lists. While the trash is shown neither segment
// is selected.
Item {
    id: root

    /// "active", "completed" or "trash".
    property string tab: "active"
    property string activeLabel
    property string completedLabel
    /// What a screen reader calls the search button.
    property string searchLabel

    signal searchRequested()
    signal tabSelected(string tab)

    readonly property real searchButtonSize: 38

    implicitHeight: 40

    // Drawn from a picture of itself: it floats over the list and is
    // drawn again in every frame of a scroll. Scaled from outside (while
    // the search takes its place), it is drawn directly.
    Picture {
        id: picture
        objectName: "switcherPicture"
        anchors.fill: parent
        // The search button's focus ring, just outside the switcher's edge.
        margin: 2
        inkAreas: picture.shifted(trackElevation.inkAreas, trackElevation.x, trackElevation.y)
                  .concat(picture.shifted(searchElevation.inkAreas, searchButton.x, searchButton.y))
        allowed: root.scale === 1

        Pressable {
            id: searchButton
            pressedScale: 0.88
            width: root.searchButtonSize
            height: root.searchButtonSize
            anchors.verticalCenter: parent.verticalCenter
            activeFocusOnTab: true
            Keys.onSpacePressed: root.searchRequested()
            Keys.onReturnPressed: root.searchRequested()
            Keys.onEnterPressed: root.searchRequested()
            Accessible.role: Accessible.Button
            Accessible.ignored: !visible || !enabled
            Accessible.name: root.searchLabel
            Accessible.focusable: true
            Accessible.onPressAction: root.searchRequested()

            Elevation {
                id: searchElevation
                anchors.fill: parent
                layers: Theme.shadowSoft
                radius: width / 2
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: Theme.surfaceMuted
                border.color: Theme.divider
                border.width: Theme.borderWidth
            }
            IconGlyph {
                anchors.centerIn: parent
                glyph: "\ue8b6"
                size: 20
                color: Theme.textPrimary
                opacity: 0.8
            }
            MouseArea {
                objectName: "searchButton"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.searchRequested()
            }
            FocusRing { control: searchButton }
        }

        Elevation {
            id: trackElevation
            anchors.fill: track
            layers: Theme.shadowSoft
            radius: track.radius
        }
        Rectangle {
            id: track
            anchors.left: searchButton.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: root.implicitHeight
            radius: height / 2
            color: Theme.surfaceMuted
            border.color: Theme.divider
            border.width: Theme.borderWidth
            Accessible.role: Accessible.PageTabList
            Accessible.ignored: !visible || !enabled

            Row {
                anchors.fill: parent
                anchors.margins: 3

                Repeater {
                    model: [
                        { tab: "active", label: root.activeLabel },
                        { tab: "completed", label: root.completedLabel }
                    ]

                    delegate: Item {
                        id: segment

                        required property var modelData
                        readonly property bool selected: root.tab === modelData.tab

                        objectName: "segment_" + modelData.tab
                        width: track.width / 2 - 3
                        height: track.height - 6
                        activeFocusOnTab: true
                        Keys.onSpacePressed: root.tabSelected(segment.modelData.tab)
                        Keys.onReturnPressed: root.tabSelected(segment.modelData.tab)
                        Keys.onEnterPressed: root.tabSelected(segment.modelData.tab)
                        Accessible.role: Accessible.PageTab
                        Accessible.ignored: !visible || !enabled
                        Accessible.name: segment.modelData.label
                        Accessible.selectable: true
                        Accessible.selected: segment.selected
                        Accessible.checkable: true
                        Accessible.checked: segment.selected
                        Accessible.focusable: true
                        Accessible.onPressAction: root.tabSelected(segment.modelData.tab)

                        FocusRing {}

                        Rectangle {
                            anchors.fill: parent
                            radius: height / 2
                            color: Theme.surface
                            border.color: Theme.border
                            border.width: Theme.borderWidth
                            opacity: segment.selected ? 1 : 0
                            Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
                        }
                        Text {
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            text: segment.modelData.label
                            textFormat: Text.PlainText
                            color: segment.selected ? Theme.textPrimary : Theme.textSecondary
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                            font.weight: segment.selected ? Font.Bold : Font.Medium
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 8
                            elide: Text.ElideNone
                            maximumLineCount: 1
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.tabSelected(segment.modelData.tab)
                        }
                    }
                }
            }
        }
    }
}
