# The fuzz targets in the test suite, included from tests/CMakeLists.txt:
#   fuzz_build      builds fuzz/ with clang 16 in fuzz/ of the build folder
#                   (scripts/test starts it beside the host build)
#   fuzz_<target>   runs one target for a few seconds on a fresh copy of its
#                   seeds; a crash, leak, timeout or failed check fails it
# Skipped only when clang 16 is not installed. scripts/fuzz runs them for long.
set(KORVALIN_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(KORVALIN_FUZZ_BUILD ${CMAKE_BINARY_DIR}/fuzz)
# -O0: half the compile time of -O1, and a few seconds' run needs no speed.
add_test(NAME fuzz_build
  COMMAND sh ${KORVALIN_FUZZ_DIR}/fuzz_build.sh ${CMAKE_COMMAND} ${KORVALIN_FUZZ_BUILD}
    "${CMAKE_GENERATOR}" ${KORVALIN_WARNINGS_AS_ERRORS} -O0)
set_tests_properties(fuzz_build PROPERTIES FIXTURES_SETUP fuzz_build
  SKIP_RETURN_CODE 77 TIMEOUT 900 LABELS fuzz)

set(KORVALIN_FUZZ_SECONDS 2)
file(GLOB KORVALIN_FUZZ_SOURCES CONFIGURE_DEPENDS ${KORVALIN_FUZZ_DIR}/*_fuzz.cpp)
foreach(source ${KORVALIN_FUZZ_SOURCES})
  cmake_path(GET source STEM target)
  string(REGEX REPLACE "_fuzz$" "" name ${target})
  add_test(NAME fuzz_${name}
    COMMAND sh ${KORVALIN_FUZZ_DIR}/run_target.sh --fresh ${KORVALIN_FUZZ_BUILD} ${target}
      ${KORVALIN_FUZZ_BUILD}/runs -max_total_time=${KORVALIN_FUZZ_SECONDS})
  set_tests_properties(fuzz_${name} PROPERTIES FIXTURES_REQUIRED fuzz_build
    SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS fuzz)
endforeach()
