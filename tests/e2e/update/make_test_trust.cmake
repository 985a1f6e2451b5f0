# cmake -DRELEASE_TOOL=… -DKEY_FILE=… -DBASE_URL=… -DTEMPLATE=… -DOUTPUT=… -P make_test_trust.cmake
# A fresh release key for the end-to-end test, and the source of the object
# that makes the test programs trust it and the loopback server.
file(REMOVE ${KEY_FILE})
execute_process(COMMAND ${RELEASE_TOOL} keygen --out ${KEY_FILE}
  OUTPUT_VARIABLE KORVANTA_UPDATE_PUBLIC_KEY OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT KORVANTA_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=$")
  message(FATAL_ERROR "korvanta-release keygen failed (${result}): ${KORVANTA_UPDATE_PUBLIC_KEY}")
endif()
set(KORVANTA_UPDATE_BASE_URL ${BASE_URL})
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
