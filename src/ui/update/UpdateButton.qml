import QtQuick
import Korvanta

// The one control that installs an update: a compact filled button whose
// glyph spins or fills while the installation runs, with the reason of the
// last failure under it. Both sit at the trailing edge.
Item {
    id: root

    property string label
    property bool installing: false
    /// The download's fraction for the glyph's arc; negative for none.
    property real glyphProgress: -1
    /// The last failure; empty for none.
    property string error

    signal installRequested()

    readonly property real buttonHeight: 32
    readonly property real sidePadding: 14
    readonly property real glyphSize: 18
    readonly property real glyphGap: 6
    readonly property real labelSize: 12
    readonly property real errorGap: 6
    readonly property real errorSize: 12
    readonly property real hoverLift: 0.12
    readonly property real disabledFill: 0.12
    // Lighter than a plain disabled button: the label carries the progress.
    readonly property real disabledContent: 0.6

    readonly property color contentColor: root.installing ? Qt.alpha(Theme.textPrimary, root.disabledContent)
                                                          : Theme.onAccent

    implicitWidth: face.width
    implicitHeight: face.height + (errorText.visible ? root.errorGap + errorText.implicitHeight : 0)

    Pressable {
        id: face
        objectName: "updateButton"
        anchors.right: parent.right
        width: content.implicitWidth + 2 * root.sidePadding
        height: root.buttonHeight
        pressedScale: root.installing ? 1 : 0.96

        Rectangle {
            width: face.width
            height: face.height
            radius: height / 2
            color: root.installing ? Qt.alpha(Theme.textPrimary, root.disabledFill)
                 : area.containsMouse ? Qt.lighter(Theme.accent, 1 + root.hoverLift)
                 : Theme.accent
            Behavior on color { ColorAnimation { duration: 150 } }

            Row {
                id: content
                anchors.centerIn: parent
                spacing: root.glyphGap

                UpdateGlyph {
                    objectName: "updateButtonGlyph"
                    anchors.verticalCenter: parent.verticalCenter
                    size: root.glyphSize
                    color: root.contentColor
                    busy: root.installing
                    progress: root.glyphProgress
                    Accessible.ignored: true
                }
                Text {
                    objectName: "updateButtonLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.label
                    textFormat: Text.PlainText
                    color: root.contentColor
                    font.family: Theme.fontFamily
                    font.pixelSize: root.labelSize
                    font.weight: Font.DemiBold
                }
            }

            MouseArea {
                id: area
                anchors.fill: parent
                enabled: !root.installing
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: root.installRequested()
            }
        }

        Accessible.role: Accessible.Button
        Accessible.ignored: !visible || !enabled
        Accessible.name: root.label
        Accessible.onPressAction: if (!root.installing) root.installRequested()
    }

    Text {
        id: errorText
        objectName: "updateButtonError"
        anchors.top: face.bottom
        anchors.topMargin: root.errorGap
        width: root.width
        visible: root.error.length > 0
        text: root.error
        textFormat: Text.PlainText
        color: Theme.danger
        font.family: Theme.fontFamily
        font.pixelSize: root.errorSize
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignRight
    }
}
