import QtQuick
import Korvanta

// The card dialogs of the home screen, placed once over it: shows the rename
// or reschedule dialog whenever the model opens one, hands the user's edits
// and choices to it, and tells it when a dialog was closed without saving.
// A dialog is built only while it is wanted, and goes once it has closed.
Item {
    id: root

    required property CardDialogsModel dialogs
    /// A dialog is open: the home screen's keys are off meanwhile.
    readonly property bool open: root.dialogs.open

    /// A dialog has finished closing and the keyboard went back to its card
    /// if the keyboard had been there.
    signal dialogClosed()

    function show(loader: Loader, wanted: bool): void {
        if (wanted) {
            loader.active = true
            loader.item.open()
        } else if (loader.item) {
            loader.item.close()
        }
    }
    function sync(): void {
        root.show(renameLoader, root.dialogs.kind === "rename")
        root.show(rescheduleLoader, root.dialogs.kind === "reschedule")
    }
    /// Escape, a tap outside and Cancel close the dialog first; the model
    /// learns of it here. The dialog is let go once its closing is over.
    function closed(kind: string, loader: Loader): void {
        if (root.dialogs.kind === kind)
            root.dialogs.cancel()
        root.dialogs.returnFocus()
        root.dialogClosed()
        Qt.callLater(() => {
            if (root.dialogs.kind !== kind)
                loader.active = false
        })
    }

    // Made by a loader when the first dialog is asked for: the dialog is
    // shown once this host itself has been completed.
    Component.onCompleted: Qt.callLater(root.sync)

    Connections {
        target: root.dialogs
        function onKindChanged(): void {
            root.sync()
        }
    }

    Loader {
        id: renameLoader
        objectName: "renameLoader"
        active: false

        sourceComponent: RenameDialog {
            objectName: "renameDialog"
            heading: root.dialogs.rename?.title ?? ""
            cancelLabel: root.dialogs.rename?.cancelLabel ?? ""
            saveLabel: root.dialogs.rename?.saveLabel ?? ""
            text: root.dialogs.rename?.text ?? ""
            onEdited: text => {
                if (root.dialogs.rename)
                    root.dialogs.rename.text = text
            }
            onSaveRequested: root.dialogs.save()
            onClosed: root.closed("rename", renameLoader)
        }
    }

    Loader {
        id: rescheduleLoader
        objectName: "rescheduleLoader"
        active: false

        sourceComponent: RescheduleDialog {
            objectName: "rescheduleDialog"
            readonly property RescheduleDialogModel vm: root.dialogs.reschedule
            heading: vm?.title ?? ""
            cancelLabel: vm?.cancelLabel ?? ""
            saveLabel: vm?.saveLabel ?? ""
            typed: vm?.typed ?? ""
            hint: vm?.hint ?? ""
            dateText: vm?.dateText ?? ""
            timeText: vm?.timeText ?? ""
            targetText: vm?.targetText ?? ""
            targetSpoken: vm?.targetSpoken ?? ""
            spoken: vm?.spoken ?? ({})
            valid: vm?.valid ?? false
            picked: vm ? vm.picked : ({ year: 2000, month: 1, day: 1, hour: 0, minute: 0 })
            earliest: vm ? vm.earliest : ({ year: 1, month: 1, day: 1 })
            latest: vm ? vm.latest : ({ year: 9999, month: 12, day: 31 })
            localeName: vm?.localeName ?? "en_US"
            onTypedEdited: text => {
                if (vm)
                    vm.typed = text
            }
            onDateChosen: (year, month, day) => vm?.pickDate(year, month, day)
            onTimeChosen: (hour, minute) => vm?.pickTime(hour, minute)
            onSaveRequested: root.dialogs.save()
            onClosed: root.closed("reschedule", rescheduleLoader)
        }
    }
}
