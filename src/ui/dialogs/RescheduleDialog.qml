import QtQuick
import QtQuick.Controls.Basic
import Korvanta

// The reschedule dialog of a card: a phrase field (anything the composer
// understands), a date button and a time button that open their pickers,
// and the line saying which moment Save would set — in the accent colour
// when that moment is still ahead, in the danger colour otherwise. The
// content scrolls when the window is too small for it.
CardDialog {
    id: root

    property string typed
    property string hint
    property string dateText
    property string timeText
    property string targetText
    /// The target line as a reader says it (RescheduleDialogModel.targetSpoken).
    property string targetSpoken
    /// What a reader calls the parts (RescheduleDialogModel.spoken).
    property var spoken: ({})
    property bool valid: false
    /// {year, month, day, hour, minute} the pickers start from.
    property var picked: ({ year: 2000, month: 1, day: 1, hour: 0, minute: 0 })
    /// {year, month, day}: the first and last day the date picker offers.
    property var earliest: ({ year: 1, month: 1, day: 1 })
    property var latest: ({ year: 9999, month: 12, day: 31 })
    property string localeName: "en_US"
    /// The window's width: a narrow window gets tighter picker buttons.
    property real windowWidth: parent ? parent.width : root.dialogWidth

    signal typedEdited(string text)
    signal dateChosen(int year, int month, int day)
    signal timeChosen(int hour, int minute)

    readonly property real dialogWidth: 400
    readonly property real buttonGap: 8
    readonly property real wideWindowFrom: 380
    readonly property real wideButtonPadding: 16
    readonly property real narrowButtonPadding: 4

    width: Math.min(root.dialogWidth, root.windowWidth - 2 * root.windowMargin)
    saveEnabled: root.valid

    /// Opens the date picker on the picked day.
    function openDatePicker(): void {
        datePicker.reset()
        datePopup.open()
    }
    /// Opens the time picker at the picked time.
    function openTimePicker(): void {
        timePicker.reset()
        timePopup.open()
    }

    contentItem: Flickable {
        id: scroller
        objectName: "rescheduleScroller"
        clip: true
        implicitHeight: body.implicitHeight
        contentWidth: width
        contentHeight: body.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        Column {
            id: body
            width: scroller.width
            topPadding: 8
            bottomPadding: 4
            spacing: 12

            DialogTextField {
                id: field
                objectName: "typedField"
                width: parent.width
                text: root.typed
                hint: root.hint
                Accessible.name: root.spoken.phraseField ?? ""
                Accessible.description: root.hint
                font.pixelSize: 15 // 14.5, rounded: Qt sizes text in whole pixels
                onTextEdited: root.typedEdited(field.text)
                onAccepted: root.saveRequested()
            }

            Row {
                width: parent.width
                spacing: root.buttonGap

                PickerButton {
                    objectName: "dateButton"
                    width: (parent.width - root.buttonGap) / 2
                    sidePadding: root.windowWidth >= root.wideWindowFrom ? root.wideButtonPadding
                                                                         : root.narrowButtonPadding
                    glyph: "\ue935"
                    label: root.dateText
                    spokenName: (root.spoken.dateButton ?? "") + ": " + root.dateText
                    onClicked: root.openDatePicker()
                }
                PickerButton {
                    objectName: "timeButton"
                    width: (parent.width - root.buttonGap) / 2
                    sidePadding: root.windowWidth >= root.wideWindowFrom ? root.wideButtonPadding
                                                                         : root.narrowButtonPadding
                    glyph: "\ue8b5"
                    label: root.timeText
                    spokenName: (root.spoken.timeButton ?? "") + ": " + root.timeText
                    onClicked: root.openTimePicker()
                }
            }

            Text {
                objectName: "targetLine"
                width: parent.width
                text: root.targetText
                textFormat: Text.PlainText
                color: root.valid ? Theme.accent : Theme.danger
                font.family: Theme.fontFamily
                font.pixelSize: 14 // 13.5, rounded: Qt sizes text in whole pixels
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                // Read with the dialog: what Save would set, and whether it can.
                Accessible.role: Accessible.StaticText
                Accessible.name: root.targetSpoken
            }
        }
    }

    onOpened: field.forceActiveFocus()

    PickerPopup {
        id: datePopup
        objectName: "datePopup"
        spokenName: root.spoken.datePicker ?? ""
        onOpened: datePicker.forceActiveFocus()

        DatePicker {
            id: datePicker
            objectName: "datePicker"
            selected: ({ year: root.picked.year, month: root.picked.month, day: root.picked.day })
            earliest: root.earliest
            latest: root.latest
            localeName: root.localeName
            spoken: root.spoken
            onChosen: (year, month, day) => {
                datePopup.close()
                root.dateChosen(year, month, day)
            }
            onCancelled: datePopup.close()
        }
    }

    PickerPopup {
        id: timePopup
        objectName: "timePopup"
        spokenName: root.spoken.timePicker ?? ""
        onOpened: timePicker.forceActiveFocus()

        Column {
            spacing: 10

            TimePicker {
                id: timePicker
                objectName: "timePicker"
                anchors.horizontalCenter: parent.horizontalCenter
                hour: root.picked.hour
                minute: root.picked.minute
                spoken: root.spoken
                onChosen: (hour, minute) => {
                    timePopup.close()
                    root.timeChosen(hour, minute)
                }
                onCancelled: timePopup.close()
            }
            Row {
                anchors.right: parent.right
                spacing: 8

                DialogButton {
                    objectName: "timeCancelButton"
                    label: root.cancelLabel
                    onClicked: timePopup.close()
                }
                DialogButton {
                    objectName: "timeOkButton"
                    glyph: "\ue5ca"
                    spokenName: root.spoken.ok ?? ""
                    filled: true
                    onClicked: timePicker.accept()
                }
            }
        }
    }
}
