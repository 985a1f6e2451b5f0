import QtQuick
import QtQuick.Controls.Basic

// What the text-format check must catch and what it must let pass; it is
// read, never run. A Text { text: model.title } in a comment is no element.
Item {
    id: root
    property string title: "<b>x</b>"

    Text { text: root.title }
    Label {
        text: "a literal, drawn as written: <b>"
    }
    Text {
        text: root.title
        textFormat: Text.PlainText
    }
    ToolTip {
        contentItem: Text { text: "from " + root.title }
    }
    Label {
        text: model.name
        Text { text: "a literal with } braces {" }
    }
    Text {
        textFormat: Text.StyledText
        text: "<b>" + root.escaped(root.title) + "</b>"
    }
}
