# The screens' view models: registered with QML, so the QML module (src/ui)
# compiles them, but nothing here draws.
set(KORVANTA_SCREEN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/foreign_types.h
  ${CMAKE_CURRENT_LIST_DIR}/korvanta_theme.h
  ${CMAKE_CURRENT_LIST_DIR}/korvanta_theme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/home_screen_model.h
  ${CMAKE_CURRENT_LIST_DIR}/home_screen_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reminder_filter_model.h
  ${CMAKE_CURRENT_LIST_DIR}/reminder_filter_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reminder_sections_model.h
  ${CMAKE_CURRENT_LIST_DIR}/reminder_sections_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/composer_model.h
  ${CMAKE_CURRENT_LIST_DIR}/composer_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/card_dialogs_model.h
  ${CMAKE_CURRENT_LIST_DIR}/card_dialogs_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rename_dialog_model.h
  ${CMAKE_CURRENT_LIST_DIR}/rename_dialog_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reschedule_dialog_model.h
  ${CMAKE_CURRENT_LIST_DIR}/reschedule_dialog_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_dialog_launcher.h
  ${CMAKE_CURRENT_LIST_DIR}/settings_dialog_launcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_dialog_model.h
  ${CMAKE_CURRENT_LIST_DIR}/settings_dialog_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_button_model.h
  ${CMAKE_CURRENT_LIST_DIR}/update_button_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_banner_model.h
  ${CMAKE_CURRENT_LIST_DIR}/update_banner_model.cpp)
