# The rename and reschedule dialogs of a card, with the date and time pickers.
set(KORVANTA_DIALOGS_QML_FILES)
set(KORVANTA_DIALOGS_SOURCES)
include_directories(${CMAKE_CURRENT_LIST_DIR})
