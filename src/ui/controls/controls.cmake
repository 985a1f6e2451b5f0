# The small animated controls, one QML file each, and their C++ helpers.
set(KORVANTA_CONTROLS_QML_FILES
  controls/Pressable.qml
  controls/HoverScale.qml
  controls/CompletionCircle.qml
  controls/SuccessBurst.qml
  controls/CardEntrance.qml
  controls/GlowPulse.qml
  controls/CardExit.qml
  controls/AnimatedLogo.qml
  controls/PopIn.qml
  controls/PillMenu.qml
  controls/ThemeSwatch.qml
  controls/ComposerIconButton.qml
  controls/SizeReporter.qml
  controls/CentredFlow.qml
  controls/TextCursor.qml)
set(KORVANTA_CONTROLS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/burst_painter.h
  ${CMAKE_CURRENT_LIST_DIR}/burst_painter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/motion_curves.h
  ${CMAKE_CURRENT_LIST_DIR}/motion_curves.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_notifier.h
  ${CMAKE_CURRENT_LIST_DIR}/frame_notifier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/round_image.h
  ${CMAKE_CURRENT_LIST_DIR}/round_image.cpp)
# The generated type registration includes these headers by their bare names.
include_directories(${CMAKE_CURRENT_LIST_DIR})
