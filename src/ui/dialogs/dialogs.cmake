# The rename and reschedule dialogs of a card, with the date and time pickers.
set(KORVANTA_DIALOGS_QML_FILES
  dialogs/CardDialogs.qml
  dialogs/CardDialog.qml
  dialogs/DialogButton.qml
  dialogs/DialogTextField.qml
  dialogs/PickerButton.qml
  dialogs/PickerPopup.qml
  dialogs/RenameDialog.qml
  dialogs/RescheduleDialog.qml
  dialogs/DatePicker.qml
  dialogs/TimePicker.qml)
set(KORVANTA_DIALOGS_SOURCES)
include_directories(${CMAKE_CURRENT_LIST_DIR})
