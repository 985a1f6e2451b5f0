import QtQuick
import Korvanta

// One icon of the Material Icons font, by code point ("\ue5ca" is a tick).
Text {
    id: root

    property string glyph
    property real size: 20

    text: root.glyph
    textFormat: Text.PlainText
    font.family: Theme.iconFontFamily
    font.pixelSize: root.size
    color: Theme.textPrimary
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: root.size
    height: root.size
    // A picture, not words: the control around it carries the name.
    Accessible.ignored: true
}
