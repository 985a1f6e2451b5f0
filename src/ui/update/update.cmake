# The update mark and the button that installs a release, and the banner
# that offers one on the home screen.
set(KORVANTA_UPDATE_QML_FILES)
set(KORVANTA_UPDATE_SOURCES)
include_directories(${CMAKE_CURRENT_LIST_DIR})
