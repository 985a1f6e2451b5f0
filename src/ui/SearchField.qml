import QtQuick
import QtQuick.Controls.Basic
import Korvanta

// The search, in place of the tab switcher: an accent-outlined field with a
// soft glow, a clear button while there is a query and a close button.
Item {
    id: root

    property string text
    property string hint
    property string closeLabel
    property string clearLabel

    signal edited(string text)
    signal closeRequested()

    function focusField(): void {
        field.forceActiveFocus()
    }

    implicitHeight: 40

    // Drawn from a picture of itself, as the tab switcher it stands in
    // for: it floats over the list it searches.
    Picture {
        id: picture
        objectName: "searchPicture"
        anchors.fill: parent
        inkAreas: picture.shifted([glow.paintedRect], glow.x, glow.y)
        allowed: root.scale === 1

        RoundedGlow {
            id: glow
            anchors.fill: frame
            glowRadius: 8
            spread: 0
            cornerRadius: frame.radius + glowRadius
            color: Qt.alpha(Theme.accent, 0.18)
        }

        Rectangle {
            id: frame
            anchors.fill: parent
            radius: height / 2
            color: Theme.surface
            border.color: Qt.alpha(Theme.accent, 0.6)
            border.width: 1.4

            IconGlyph {
                id: searchIcon
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                glyph: "\ue8b6"
                size: 20
                color: Theme.accent
            }

            TextField {
                id: field
                objectName: "searchField"
                anchors.left: searchIcon.right
                anchors.leftMargin: 6
                anchors.right: clearButton.visible ? clearButton.left : closeButton.left
                anchors.verticalCenter: parent.verticalCenter
                text: root.text
                placeholderText: root.hint
                placeholderTextColor: Theme.textSecondary
                color: Theme.textPrimary
                selectionColor: Qt.alpha(Theme.accent, 0.25)
                cursorDelegate: TextCursor {}
                selectedTextColor: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 14
                background: null
                Accessible.name: root.hint
                Accessible.ignored: !field.visible || !field.enabled
                onTextEdited: root.edited(text)
            }

            ComposerIconButton {
                id: clearButton
                objectName: "searchClear"
                anchors.right: closeButton.left
                anchors.verticalCenter: parent.verticalCenter
                visible: root.text.length > 0
                // A filled disc: it empties the query, where the plain cross
                // beside it closes the search.
                glyph: "\ue5c9"
                iconSize: 18
                color: Theme.textSecondary
                accessibleName: root.clearLabel
                onClicked: root.edited("")
            }

            ComposerIconButton {
                id: closeButton
                objectName: "searchClose"
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                glyph: "\ue5cd"
                iconSize: 18
                color: Theme.textSecondary
                tooltip: root.closeLabel
                onClicked: root.closeRequested()
            }
        }
    }
}
