# Included by tests/CMakeLists.txt when KORVANTA_FUZZ_IN_TESTS is on (it is off
# by default; scripts/fuzz SECONDS is the usual way): builds tests/fuzz with
# clang as a fixture, then runs each fuzz target for a bounded time as its own
# test.
set(KORVANTA_FUZZ_SECONDS 20 CACHE STRING "How long each fuzz target runs in the test suite")
set(KORVANTA_FUZZ_BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz)

add_test(NAME fuzz_build
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_LIST_DIR} -DBINARY_DIR=${KORVANTA_FUZZ_BINARY_DIR}
          -P ${CMAKE_CURRENT_LIST_DIR}/build.cmake)
set_tests_properties(fuzz_build PROPERTIES FIXTURES_SETUP korvanta_fuzz TIMEOUT 900)

# korvanta_add_fuzz_test(target seed-folder [dictionary])
function(korvanta_add_fuzz_test target seeds)
  set(dict "")
  if(ARGC GREATER 2)
    set(dict ${CMAKE_CURRENT_LIST_DIR}/${ARGV2})
  endif()
  add_test(NAME ${target}
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-fuzz ${KORVANTA_FUZZ_BINARY_DIR}/${target}
            ${CMAKE_CURRENT_LIST_DIR}/${seeds} ${KORVANTA_FUZZ_BINARY_DIR}/work/${target} ${KORVANTA_FUZZ_SECONDS}
            ${dict})
  set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED korvanta_fuzz TIMEOUT 300)
endfunction()

korvanta_add_fuzz_test(fuzz_parse_reminder seeds/parse_reminder parse_reminder.dict)
korvanta_add_fuzz_test(fuzz_release_manifest seeds/release_manifest release_manifest.dict)
korvanta_add_fuzz_test(fuzz_sync_response seeds/sync_response sync_response.dict)
korvanta_add_fuzz_test(fuzz_icalendar_import seeds/icalendar_import icalendar_import.dict)
korvanta_add_fuzz_test(fuzz_release_zip seeds/release_zip)
korvanta_add_fuzz_test(fuzz_settings_codec seeds/settings_codec settings_codec.dict)
