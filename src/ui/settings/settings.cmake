# The settings dialog and its parts.
set(KORVANTA_SETTINGS_QML_FILES
  settings/SettingsDialogHost.qml
  settings/SettingsDialog.qml
  settings/SettingsSection.qml
  settings/SegmentedChoice.qml
  settings/StylePreviewCard.qml
  settings/SettingsToggle.qml
  settings/SettingsDropDown.qml
  settings/SettingsTextField.qml
  settings/SettingsButton.qml
  settings/GenerateKeyConfirm.qml)
set(KORVANTA_SETTINGS_SOURCES)
include_directories(${CMAKE_CURRENT_LIST_DIR})
