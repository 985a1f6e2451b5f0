# cmake -DSOURCE_DIR=tests/fuzz -DBINARY_DIR=<dir> -P build.cmake
# Configures (once) and builds the fuzz targets with clang.
find_program(CLANGXX NAMES clang++ clang++-14 REQUIRED)
if(NOT EXISTS ${BINARY_DIR}/CMakeCache.txt)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G Ninja -DCMAKE_CXX_COMPILER=${CLANGXX}
    RESULT_VARIABLE configured)
  if(NOT configured EQUAL 0)
    message(FATAL_ERROR "configuring the fuzz targets failed")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} -j 2 RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "building the fuzz targets failed")
endif()
