# korvanta_add_windows_resources(target internal-name file-name): gives a
# Windows program the icon and the version resource (korvanta.rc.in). The
# icon is made from the rendered logo.
set(KORVANTA_WINDOWS_ICON ${CMAKE_BINARY_DIR}/src/host/windows/korvanta.ico)
if(NOT TARGET korvanta_windows_icon)
  find_program(IMAGEMAGICK_CONVERT convert REQUIRED)
  add_custom_command(
    OUTPUT ${KORVANTA_WINDOWS_ICON}
    COMMAND ${IMAGEMAGICK_CONVERT} ${CMAKE_BINARY_DIR}/src/host/data/assets/logo-512.png
            -define icon:auto-resize=256,64,48,32,16 ${KORVANTA_WINDOWS_ICON}
    DEPENDS korvanta_assets ${CMAKE_BINARY_DIR}/src/host/data/assets/logo-512.png
    COMMENT "Making the Windows icon"
    VERBATIM)
  add_custom_target(korvanta_windows_icon DEPENDS ${KORVANTA_WINDOWS_ICON})
endif()

function(korvanta_add_windows_resources target internal_name file_name)
  set(KORVANTA_ICON ${KORVANTA_WINDOWS_ICON})
  set(KORVANTA_INTERNAL_NAME ${internal_name})
  set(KORVANTA_FILE_NAME ${file_name})
  set(rc ${CMAKE_BINARY_DIR}/src/host/windows/${internal_name}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/src/host/windows/korvanta.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${KORVANTA_WINDOWS_ICON})
  target_sources(${target} PRIVATE ${rc})
  add_dependencies(${target} korvanta_windows_icon)
endfunction()
