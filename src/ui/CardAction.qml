import QtQuick
import Korvanta

// A button of an expanded card's action row: a filled card button
// ("primary" on the accent colour, "muted" on the quieter fill) or a chip
// (plain, or "dangerChip" for destructive actions).
Pressable {
    id: root

    required property var modelData
    readonly property string style: root.modelData.style
    readonly property bool chip: root.style === "chip" || root.style === "dangerChip"
    readonly property color labelColour: {
        if (root.style === "primary")
            return Theme.onAccent
        if (root.style === "dangerChip" || root.modelData.tone === "danger")
            return Theme.danger
        if (root.style === "muted")
            return Theme.accent
        return Theme.textPrimary
    }

    signal triggered(string key)

    objectName: "action_" + root.modelData.key
    activeFocusOnTab: true
    Keys.onSpacePressed: root.triggered(root.modelData.key)
    Keys.onReturnPressed: root.triggered(root.modelData.key)
    Keys.onEnterPressed: root.triggered(root.modelData.key)
    Accessible.role: Accessible.Button
    Accessible.name: root.modelData.label
    Accessible.focusable: true
    Accessible.onPressAction: root.triggered(root.modelData.key)
    Accessible.ignored: !root.visible || !root.enabled
    pressedScale: 0.94
    width: row.implicitWidth + 2 * (root.chip ? 10 : 12)
    height: root.chip ? 30 : 32

    Rectangle {
        anchors.fill: parent
        radius: root.chip ? height / 2 : Theme.radiusSmall
        color: root.style === "primary" ? Theme.accent : root.style === "muted" ? Theme.surfaceMuted : Theme.surface
        border.width: root.style === "primary" ? 0 : Theme.borderWidth
        border.color: root.style === "dangerChip" ? Qt.alpha(Theme.danger, 0.35) : Theme.border
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5

        IconGlyph {
            visible: root.modelData.icon !== undefined && root.modelData.icon !== ""
            anchors.verticalCenter: parent.verticalCenter
            glyph: root.modelData.icon ?? ""
            size: root.chip ? 14 : 15
            color: root.labelColour
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.modelData.label
            textFormat: Text.PlainText
            color: root.labelColour
            font.family: Theme.fontFamily
            font.pixelSize: root.chip ? 12 : 13 // 12.2 and 12.5, rounded
            font.weight: root.chip ? Font.DemiBold : Font.Bold
        }
    }

    TapHandler {
        onTapped: root.triggered(root.modelData.key)
    }

    FocusRing {
        control: root
        radius: root.chip ? height / 2 : Theme.radiusSmall + 2
    }
}
