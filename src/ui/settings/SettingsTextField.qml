import QtQuick
import QtQuick.Controls.Basic
import Korvanta

// A labelled one-line text field. With `secret` it can hide its text as
// bullets behind an eye button at its end; the owner keeps the obscured
// state and is told when the eye is pressed.
Column {
    id: root

    property string label
    property string text
    property string fontFamily: Theme.fontFamily
    property bool secret: false
    property bool obscured: false
    property string eyeTooltip

    /// The user changed the text.
    signal edited(string text)
    signal eyeToggled()

    readonly property real labelSize: 12
    readonly property real fieldHeight: 38
    readonly property real textSize: 13

    spacing: 5

    Text {
        objectName: "textFieldLabel"
        width: parent.width
        // Read just before the field: over AT-SPI a field that hides its
        // text is reported without the name and description it is given.
        Accessible.role: Accessible.StaticText
        Accessible.name: root.secret ? root.label : ""
        Accessible.ignored: !root.secret
        text: root.label
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: root.labelSize
        wrapMode: Text.Wrap
    }

    Rectangle {
        width: parent.width
        height: root.fieldHeight
        radius: Theme.radiusSmall - 2
        color: Theme.surface
        border.color: field.activeFocus ? Theme.accent : Theme.border
        border.width: field.activeFocus ? 1.5 : Theme.borderWidth

        TextField {
            id: field
            objectName: "textField"
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.right: eye.visible ? eye.left : parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            echoMode: root.secret && root.obscured ? TextInput.Password : TextInput.Normal
            passwordCharacter: "•"
            color: Theme.textPrimary
            selectionColor: Qt.alpha(Theme.accent, 0.25)
            cursorDelegate: TextCursor {}
            selectedTextColor: Theme.textPrimary
            font.family: root.fontFamily
            font.pixelSize: root.textSize
            inputMethodHints: root.secret ? Qt.ImhNoPredictiveText | Qt.ImhSensitiveData : Qt.ImhUrlCharactersOnly
            background: null
            Accessible.name: root.label
            // Qt Quick reports no name for a field that hides its text; a
            // reader announces the description instead.
            Accessible.description: root.secret ? root.label : ""
            Accessible.ignored: !field.visible
            onTextEdited: root.edited(field.text)
        }

        Item {
            id: eye
            objectName: "eyeButton"
            visible: root.secret
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            activeFocusOnTab: true
            Keys.onSpacePressed: root.eyeToggled()
            Keys.onReturnPressed: root.eyeToggled()
            Accessible.role: Accessible.Button
            Accessible.ignored: !visible
            Accessible.name: root.eyeTooltip
            Accessible.focusable: true
            Accessible.onPressAction: root.eyeToggled()
            FocusRing {}

            IconGlyph {
                anchors.centerIn: parent
                glyph: root.obscured ? "\ue8f4" : "\ue8f5"
                size: 19
                color: eyeArea.containsMouse ? Theme.textPrimary : Theme.textSecondary
            }
            MouseArea {
                id: eyeArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: root.eyeToggled()
            }
            ThemedToolTip {
                visible: eyeArea.containsMouse
                text: root.eyeTooltip
            }
        }
    }
}
