# windows_core_tests: builds cross/ (core, platform layer and the core test
# suite for Windows) with MinGW-w64 and runs the suite under wine. Skipped only
# when MinGW-w64 or wine is not installed.
add_test(NAME windows_core_tests
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/windows_tests.sh
    ${CMAKE_COMMAND} ${CMAKE_SOURCE_DIR}/cross ${CMAKE_BINARY_DIR}/cross-windows
    "${CMAKE_GENERATOR}" ${KORVALIN_WARNINGS_AS_ERRORS})
# The longest test by far: a high cost makes ctest start it first.
set_tests_properties(windows_core_tests PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1800 LABELS cross
  COST 1000)
