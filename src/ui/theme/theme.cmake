# The palette drawn: the icon glyph, tooltips and elevation, and the items
# that draw the backdrop gradient, the list's fade into it and the soft
# glows in vertex colours.
set(KORVANTA_THEME_QML_FILES
  theme/IconGlyph.qml
  theme/ThemedToolTip.qml
  theme/Elevation.qml
  theme/AccentGradientFill.qml)
set(KORVANTA_THEME_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/vertex_colour_mesh.h
  ${CMAKE_CURRENT_LIST_DIR}/vertex_colour_mesh.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backdrop_gradient.h
  ${CMAKE_CURRENT_LIST_DIR}/backdrop_gradient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_edge_fade.h
  ${CMAKE_CURRENT_LIST_DIR}/list_edge_fade.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rounded_glow.h
  ${CMAKE_CURRENT_LIST_DIR}/rounded_glow.cpp)
# The generated type registration includes these headers by their bare names.
include_directories(${CMAKE_CURRENT_LIST_DIR})
