# The settings dialog and its parts.
set(KORVANTA_SETTINGS_QML_FILES)
set(KORVANTA_SETTINGS_SOURCES)
include_directories(${CMAKE_CURRENT_LIST_DIR})
