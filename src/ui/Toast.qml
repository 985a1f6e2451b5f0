import QtQuick
import Korvanta

// The short note after an action: a pill near the top of the window with a
// coloured icon disc and one line of text. It ignores the pointer; a new
// toast replaces the current one at once.
Item {
    id: root

    /// {seq, icon, text, tone} or empty for none (HomeScreenModel.toast).
    property var toast: ({})

    readonly property real maxWidth: 420
    readonly property real sideGap: 24
    readonly property int enterDuration: 260
    readonly property int leaveDuration: 200
    readonly property int discPopDuration: 520
    readonly property bool shown: root.toast.seq !== undefined
    // The toast leaving keeps its own colour, not the default's.
    readonly property color tone: {
        switch (content.tone) {
        case "success": return Theme.success
        case "danger": return Theme.danger
        }
        return Theme.accent
    }

    implicitHeight: pill.height
    enabled: false

    onToastChanged: {
        // Read the record itself: the binding of `shown` may not have
        // caught up with the change when this handler runs.
        if (root.toast.seq !== undefined) {
            content.icon = root.toast.icon
            content.text = root.toast.text
            content.tone = root.toast.tone
            leave.stop()
            enter.restart()
            discPop.restart()
        } else {
            enter.stop()
            leave.restart()
        }
    }

    TextMetrics {
        id: metrics
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.weight: Font.DemiBold
        text: content.text
    }

    QtObject {
        id: content
        property string icon
        property string text
        property string tone
    }

    Item {
        id: pill
        objectName: "toast"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.maxWidth, root.width - 2 * root.sideGap,
                        8 + disc.width + row.spacing + Math.ceil(metrics.advanceWidth) + 16)
        height: 40
        opacity: 0
        visible: opacity > 0

        Elevation {
            anchors.fill: parent
            layers: Theme.shadowRaised.concat([{ color: Qt.alpha(root.tone, 0.18), offsetX: 0, offsetY: 4, blur: 18 }])
            radius: height / 2
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Theme.surface
            border.color: Qt.alpha(root.tone, 0.35)
            border.width: Theme.borderWidth
        }
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            x: 8
            spacing: 8

            Rectangle {
                id: disc
                width: 24
                height: 24
                radius: 12
                color: root.tone
                IconGlyph {
                    anchors.centerIn: parent
                    glyph: content.icon
                    size: 15
                    color: "white"
                }
            }
            Text {
                objectName: "toastText"
                anchors.verticalCenter: parent.verticalCenter
                width: pill.width - 8 - disc.width - row.spacing - 16
                text: content.text
                textFormat: Text.PlainText
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }

    ParallelAnimation {
        id: enter
        NumberAnimation { target: pill; property: "opacity"; from: 0; to: 1; duration: root.enterDuration; easing.type: Easing.OutBack }
        NumberAnimation { target: pill; property: "y"; from: -0.6 * pill.height; to: 0; duration: root.enterDuration; easing.type: Easing.OutBack }
        NumberAnimation { target: pill; property: "scale"; from: 0.85; to: 1; duration: root.enterDuration; easing.type: Easing.OutBack }
    }
    ParallelAnimation {
        id: leave
        NumberAnimation { target: pill; property: "opacity"; to: 0; duration: root.leaveDuration; easing.type: Easing.InCubic }
        NumberAnimation { target: pill; property: "y"; to: -0.6 * pill.height; duration: root.leaveDuration; easing.type: Easing.InCubic }
        NumberAnimation { target: pill; property: "scale"; to: 0.85; duration: root.leaveDuration; easing.type: Easing.InCubic }
    }
    NumberAnimation {
        id: discPop
        target: disc
        property: "scale"
        from: 0.4
        to: 1
        duration: root.discPopDuration
        easing.type: Easing.OutElastic
    }
}
