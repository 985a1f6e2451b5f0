pragma ComponentBehavior: Bound
import QtQuick
import Korvanta

// The short note after an action: a pill near the top of the window with a
// coloured icon disc and one line of text. It ignores the pointer. A new
// toast enters while the one it replaces leaves, each with its own motion.
Item {
    id: root

    /// {seq, icon, text, tone} or empty for none (HomeScreenModel.toast).
    property var toast: ({})

    readonly property real maxWidth: 420
    readonly property real sideGap: 24
    readonly property real pillHeight: 40
    readonly property int enterDuration: 260
    readonly property int leaveDuration: 200
    readonly property int discPopDuration: 520
    /// The pill of the current toast; null while there is none.
    property Item current: null

    implicitHeight: root.pillHeight
    enabled: false

    onToastChanged: {
        if (root.current) {
            root.current.leave()
            root.current = null
        }
        // Read the record itself: a binding on it may not have caught up
        // with the change when this handler runs.
        if (root.toast.seq !== undefined)
            root.current = pillComponent.createObject(root, {
                icon: root.toast.icon, text: root.toast.text, tone: root.toast.tone
            })
    }

    Component {
        id: pillComponent

        Item {
            id: pill

            property string icon
            property string text
            property string tone
            readonly property color toneColour: {
                switch (pill.tone) {
                case "success": return Theme.success
                case "danger": return Theme.danger
                }
                return Theme.accent
            }

            /// Goes the reverse way of its entrance, then is gone.
            function leave(): void {
                pill.objectName = "leavingToast"
                enter.stop()
                leaving.start()
            }

            objectName: "toast"
            Accessible.role: Accessible.AlertMessage
            Accessible.name: pill.text
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(root.maxWidth, root.width - 2 * root.sideGap,
                            8 + disc.width + row.spacing + Math.ceil(metrics.advanceWidth) + 16)
            height: root.pillHeight
            opacity: 0

            Component.onCompleted: {
                enter.start()
                discPop.start()
            }

            TextMetrics {
                id: metrics
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                text: pill.text
            }

            Elevation {
                anchors.fill: parent
                layers: Theme.shadowRaised.concat([{ color: Qt.alpha(pill.toneColour, 0.18), offsetX: 0, offsetY: 4, blur: 18 }])
                radius: height / 2
            }
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: Theme.surface
                border.color: Qt.alpha(pill.toneColour, 0.35)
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
                    color: pill.toneColour
                    IconGlyph {
                        anchors.centerIn: parent
                        glyph: pill.icon
                        size: 15
                        color: "white"
                    }
                }
                Text {
                    objectName: "toastText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: pill.width - 8 - disc.width - row.spacing - 16
                    text: pill.text
                    textFormat: Text.PlainText
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }

            ParallelAnimation {
                id: enter
                NumberAnimation { target: pill; property: "opacity"; from: 0; to: 1; duration: root.enterDuration; easing.type: Easing.OutBack }
                NumberAnimation { target: pill; property: "y"; from: -0.6 * pill.height; to: 0; duration: root.enterDuration; easing.type: Easing.OutBack }
                NumberAnimation { target: pill; property: "scale"; from: 0.85; to: 1; duration: root.enterDuration; easing.type: Easing.OutBack }
            }
            SequentialAnimation {
                id: leaving
                ParallelAnimation {
                    NumberAnimation { target: pill; property: "opacity"; to: 0; duration: root.leaveDuration; easing.type: Easing.InCubic }
                    NumberAnimation { target: pill; property: "y"; to: -0.6 * pill.height; duration: root.leaveDuration; easing.type: Easing.InCubic }
                    NumberAnimation { target: pill; property: "scale"; to: 0.85; duration: root.leaveDuration; easing.type: Easing.InCubic }
                }
                ScriptAction { script: pill.destroy() }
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
    }
}
