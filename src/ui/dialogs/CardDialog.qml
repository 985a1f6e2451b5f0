import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Korvanta

// The frame both card dialogs share: a modal, dimmed, centred card on the
// surface colour with a title above and Cancel / Save at the bottom right.
// Cancel, Escape and a tap outside only close it; Save is a request the
// owner decides on (it closes the dialog by its own state).
Dialog {
    id: root

    property string heading
    property string cancelLabel
    property string saveLabel
    property bool saveEnabled: true

    signal saveRequested()

    readonly property real windowMargin: 16
    readonly property real innerPadding: 20
    readonly property real dimOpacity: 0.32
    readonly property int enterDuration: 180
    readonly property int exitDuration: 120
    readonly property real enterScale: 0.94

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // Names the dialog for a screen reader; the header drawn is our own.
    title: root.heading
    margins: root.windowMargin
    padding: root.innerPadding
    topPadding: 12
    bottomPadding: 8
    spacing: 0
    font.family: Theme.fontFamily

    // Raised as the settings dialog is, so it stands apart from the dimmed
    // list in the dark palettes too.
    background: Item {
        objectName: "dialogBackground"
        Elevation {
            anchors.fill: parent
            layers: Theme.shadowRaised
            radius: Theme.radiusLarge
        }
        Rectangle {
            anchors.fill: parent
            color: Theme.surface
            radius: Theme.radiusLarge
            border.color: Theme.border
            border.width: Theme.borderWidth
        }
    }

    header: Text {
        objectName: "dialogTitle"
        leftPadding: root.innerPadding
        rightPadding: root.innerPadding
        topPadding: root.innerPadding
        bottomPadding: 4
        text: Theme.withColourEmoji(root.heading)
        textFormat: Text.RichText
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 15
        font.weight: Font.Bold
        elide: Text.ElideRight
    }

    footer: Item {
        implicitHeight: actions.implicitHeight + root.innerPadding - 4

        Row {
            id: actions
            anchors.right: parent.right
            anchors.rightMargin: root.innerPadding - 4
            anchors.top: parent.top
            spacing: 8

            DialogButton {
                objectName: "cancelButton"
                label: root.cancelLabel
                onClicked: root.close()
            }
            DialogButton {
                objectName: "saveButton"
                label: root.saveLabel
                filled: true
                enabled: root.saveEnabled
                onClicked: root.saveRequested()
            }
        }
    }

    T.Overlay.modal: Rectangle {
        color: Qt.alpha("black", root.dimOpacity)
    }

    readonly property PopupAccessible reader: PopupAccessible {
        popup: root
        name: root.heading
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: root.enterDuration; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: root.enterScale; to: 1; duration: root.enterDuration; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: root.exitDuration; easing.type: Easing.InCubic }
    }
}
