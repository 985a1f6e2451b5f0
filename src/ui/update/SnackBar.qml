import QtQuick
import Korvanta

// A short message at the bottom of the window that closes by itself; a
// newer message replaces the one shown at once. Every message shown is
// also written to the log, so what the user was told can be read back.
Item {
    id: root

    /// The message on screen; empty when none.
    readonly property string text: content.text
    readonly property bool shown: content.text.length > 0

    readonly property int showMs: 4000
    readonly property int enterDuration: 250
    readonly property int leaveDuration: 200
    readonly property real maxWidth: 560
    readonly property real sideGap: 16
    readonly property real horizontalPadding: 20
    readonly property real verticalPadding: 12
    readonly property real textSize: 14
    // The palette names the bar's fill only: its text is the light ink on
    // the dark fill of light palettes, the usual ink on the muted fill of
    // dark ones.
    readonly property color textColor: Theme.isDark ? Theme.textPrimary : "white"

    implicitHeight: bar.height
    enabled: false

    function show(message: string): void {
        if (message.length === 0)
            return
        console.info(uiLog, "Snack bar: " + message)
        content.text = message
        leave.stop()
        enter.restart()
        closeTimer.restart()
    }

    function close(): void {
        closeTimer.stop()
        enter.stop()
        leave.restart()
    }

    LoggingCategory {
        id: uiLog
        name: "korvanta.ui"
        defaultLogLevel: LoggingCategory.Info
    }

    QtObject {
        id: content
        property string text
    }

    Timer {
        id: closeTimer
        interval: root.showMs
        onTriggered: root.close()
    }

    Rectangle {
        id: bar
        objectName: "snackBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        width: Math.min(root.maxWidth, root.width - 2 * root.sideGap,
                        Math.ceil(label.implicitWidth) + 2 * root.horizontalPadding)
        height: label.height + 2 * root.verticalPadding
        radius: height / 2
        color: Theme.snackBarBackground
        opacity: 0
        visible: opacity > 0
        Accessible.role: Accessible.AlertMessage
        Accessible.name: content.text

        Text {
            id: label
            objectName: "snackBarText"
            x: root.horizontalPadding
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, bar.width - 2 * root.horizontalPadding)
            text: content.text
            textFormat: Text.PlainText
            color: root.textColor
            font.family: Theme.fontFamily
            font.pixelSize: root.textSize
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }

        transform: Translate { id: shift }
    }

    ParallelAnimation {
        id: enter
        NumberAnimation { target: bar; property: "opacity"; to: 1; duration: root.enterDuration; easing.type: Easing.OutCubic }
        NumberAnimation { target: shift; property: "y"; from: 12; to: 0; duration: root.enterDuration; easing.type: Easing.OutCubic }
    }
    SequentialAnimation {
        id: leave
        NumberAnimation { target: bar; property: "opacity"; to: 0; duration: root.leaveDuration; easing.type: Easing.InCubic }
        ScriptAction { script: content.text = "" }
    }
}
