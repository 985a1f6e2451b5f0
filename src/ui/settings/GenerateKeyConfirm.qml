import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Korvanta

// The question before a new sync key replaces the one in the field. Only
// its Generate button confirms; Cancel, Escape and a tap outside all cancel.
Popup {
    id: root

    property string title
    property string text
    property string cancelText
    property string confirmText

    signal confirmed()
    signal cancelled()

    readonly property real maxWidth: 400
    readonly property real sideInset: 24
    readonly property real titleSize: 17
    readonly property real textSize: 13.5

    property bool _confirming: false

    anchors.centerIn: T.Overlay.overlay
    width: Math.min(root.maxWidth, (parent ? parent.width : root.maxWidth) - 2 * root.sideInset)
    modal: true
    dim: true
    focus: true
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: root._confirming = false
    onClosed: {
        if (root._confirming)
            root.confirmed()
        else
            root.cancelled()
    }

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.35) }

    background: Rectangle {
        radius: Theme.radiusLarge + 2
        color: Theme.surface
        border.color: Theme.border
        border.width: Theme.borderWidth
        Elevation {
            z: -1
            anchors.fill: parent
            layers: Theme.shadowRaised
            radius: parent.radius
        }
    }

    contentItem: Column {
        spacing: 14

        Text {
            objectName: "confirmTitle"
            width: root.availableWidth
            text: root.title
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: root.titleSize
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "confirmText"
            width: root.availableWidth
            text: root.text
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: root.textSize
            lineHeight: 1.3
            wrapMode: Text.Wrap
        }
        Row {
            anchors.right: parent.right
            spacing: 8

            SettingsButton {
                objectName: "confirmCancel"
                text: root.cancelText
                onClicked: root.close()
            }
            SettingsButton {
                objectName: "confirmGenerate"
                text: root.confirmText
                filled: true
                onClicked: {
                    root._confirming = true
                    root.close()
                }
            }
        }
    }
}
