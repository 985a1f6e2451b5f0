# The update mark and the button that installs a release, and the banner
# that offers one on the home screen.
set(KORVANTA_UPDATE_QML_FILES
  update/UpdateButton.qml
  update/UpdateBanner.qml
  update/SnackBar.qml)
set(KORVANTA_UPDATE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/update_glyph.h
  ${CMAKE_CURRENT_LIST_DIR}/update_glyph.cpp)
include_directories(${CMAKE_CURRENT_LIST_DIR})
