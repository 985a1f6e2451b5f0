import QtQuick
import Korvanta

// Shows the settings dialog whenever the launcher has one open: a fresh
// dialog for each opening, taken down when it closes. Place it once over the
// whole window; `open` tells the screen beneath to leave the keys alone.
Item {
    id: root

    required property SettingsDialogLauncher launcher

    readonly property bool open: root.launcher.open

    /// The dialog has finished closing: the screen gives the keyboard back.
    signal dialogClosed()

    property SettingsDialog _dialog: null

    function _follow(): void {
        if (root._dialog) {
            root._dialog.destroy()
            root._dialog = null
        }
        if (root.launcher.model) {
            root._dialog = dialogComponent.createObject(root, { model: root.launcher.model }) as SettingsDialog
            root._dialog.closed.connect(root.dialogClosed)
            root._dialog.open()
        }
    }

    Component {
        id: dialogComponent
        SettingsDialog {}
    }

    Connections {
        target: root.launcher
        function onModelChanged(): void {
            root._follow()
        }
    }

    // Made by a loader when the first opening is asked for: the dialog is
    // shown once this host itself has been completed.
    Component.onCompleted: {
        if (root.launcher.model)
            Qt.callLater(root._follow)
    }
}
