import QtQuick
import Korvanta

// The offer of a new version at the top of the list: the update mark, the
// version and what changes, the release notes in short, and the button
// that installs it. The cross closes it until a different release comes.
Item {
    id: root

    property string heading
    /// What a screen reader calls the close cross.
    property string closeLabel
    property string versionChange
    /// Already trimmed; empty for no notes line.
    property string notes
    /// The install button's state (UpdateButtonModel).
    property string buttonLabel
    property bool installing: false
    property real glyphProgress: -1
    property string installError

    signal closeRequested()
    signal installRequested()

    readonly property real gapBelow: 12
    readonly property real glyphSize: 28
    readonly property real notesLineHeight: 1.3
    readonly property int notesMaxLines: 2

    implicitHeight: card.height + root.gapBelow

    Elevation {
        width: card.width
        height: card.height
        layers: Theme.shadowSoft
        radius: Theme.radiusLarge
    }
    Rectangle {
        id: card
        objectName: "updateBanner"
        width: root.width
        height: content.implicitHeight + 24
        radius: Theme.radiusLarge
        color: Theme.surface
        border.color: Qt.alpha(Theme.accent, 0.5)
        border.width: Theme.borderWidth

        Column {
            id: content
            x: 14
            y: 12
            width: parent.width - 28
            spacing: 8

            Item {
                width: parent.width
                height: Math.max(root.glyphSize, texts.implicitHeight)

                UpdateGlyph {
                    id: glyph
                    anchors.verticalCenter: parent.verticalCenter
                    size: root.glyphSize
                    color: Theme.accent
                    filled: true
                    Accessible.ignored: true
                }
                Column {
                    id: texts
                    anchors.left: glyph.right
                    anchors.leftMargin: 10
                    anchors.right: closeButton.left
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 1

                    Text {
                        objectName: "updateBannerHeading"
                        width: parent.width
                        text: root.heading
                        textFormat: Text.PlainText
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.Bold
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "updateBannerChange"
                        width: parent.width
                        text: root.versionChange
                        textFormat: Text.PlainText
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 12 // 11.5, rounded: Qt sizes text in whole pixels
                        elide: Text.ElideRight
                    }
                }
                ComposerIconButton {
                    id: closeButton
                    objectName: "updateBannerClose"
                    anchors.right: parent.right
                    anchors.rightMargin: -8
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: "\ue5cd"
                    iconSize: 16
                    color: Theme.textSecondary
                    accessibleName: root.closeLabel
                    onClicked: root.closeRequested()
                }
            }

            Text {
                objectName: "updateBannerNotes"
                width: parent.width
                visible: root.notes.length > 0
                text: root.notes
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
                lineHeight: root.notesLineHeight
                wrapMode: Text.Wrap
                maximumLineCount: root.notesMaxLines
                elide: Text.ElideRight
            }

            UpdateButton {
                objectName: "updateBannerButton"
                width: parent.width
                label: root.buttonLabel
                installing: root.installing
                glyphProgress: root.glyphProgress
                error: root.installError
                onInstallRequested: root.installRequested()
            }
        }
    }
}
