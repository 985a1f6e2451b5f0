# The target korvanta_libical: libical, for iCalendar files and the
# occurrences of a series, on every platform.
#
# On Linux it is Debian 12's own libical source built without ICU into the
# build folder by scripts/linux-libical (which says why it is not Debian's
# libical-dev), at every configure (quick once built). For Windows it is the
# sysroot's, which scripts/windows-libical puts there.
find_package(Threads REQUIRED)
if(WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBICAL REQUIRED IMPORTED_TARGET libical)
  add_library(korvanta_libical INTERFACE)
  target_link_libraries(korvanta_libical INTERFACE PkgConfig::LIBICAL)
else()
  set(KORVANTA_LIBICAL_PREFIX ${CMAKE_BINARY_DIR}/libical)
  set(korvanta_libical_scripts ${CMAKE_CURRENT_LIST_DIR}/../scripts)
  execute_process(COMMAND ${korvanta_libical_scripts}/linux-libical ${KORVANTA_LIBICAL_PREFIX}
                  RESULT_VARIABLE korvanta_libical_status)
  if(NOT korvanta_libical_status EQUAL 0)
    message(FATAL_ERROR "scripts/linux-libical could not put libical into ${KORVANTA_LIBICAL_PREFIX}")
  endif()
  file(GLOB korvanta_libical_patches ${korvanta_libical_scripts}/libical-patches/*.patch)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${korvanta_libical_scripts}/linux-libical
               ${korvanta_libical_scripts}/libical-recipe ${korvanta_libical_patches})
  add_library(korvanta_libical STATIC IMPORTED)
  set_target_properties(korvanta_libical PROPERTIES
    IMPORTED_LOCATION ${KORVANTA_LIBICAL_PREFIX}/lib/libical.a
    INTERFACE_INCLUDE_DIRECTORIES ${KORVANTA_LIBICAL_PREFIX}/include
    INTERFACE_LINK_LIBRARIES "Threads::Threads;m")
endif()
