# The Windows build, cross-compiled with MinGW-w64, and its tests under wine:
#   windows_build       builds cross/ (core, platform layer, the core test suite
#                       and the whole program) in cross-windows/
#   windows_core_tests  runs the core test suite under wine
#   e2e_windows_gui     runs the program under wine in Xvfb with a receiver
#   e2e_windows_chart_picture  a dense chart under wine, dragged with the real pointer
#   e2e_windows_msi     builds the installer, installs, upgrades and removes it
# Skipped only when MinGW-w64 or wine is not installed.
set(KORVALIN_WINDOWS_BUILD ${CMAKE_BINARY_DIR}/cross-windows)
add_test(NAME windows_build
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/windows_build.sh
    ${CMAKE_COMMAND} ${CMAKE_SOURCE_DIR}/cross ${KORVALIN_WINDOWS_BUILD}
    "${CMAKE_GENERATOR}" ${KORVALIN_WARNINGS_AS_ERRORS})
# The longest test by far: a high cost makes ctest start it first.
set_tests_properties(windows_build PROPERTIES FIXTURES_SETUP windows_build
  SKIP_RETURN_CODE 77 TIMEOUT 1800 LABELS cross COST 1000)

add_test(NAME windows_core_tests
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/windows_tests.sh ${KORVALIN_WINDOWS_BUILD})
set_tests_properties(windows_core_tests PROPERTIES FIXTURES_REQUIRED windows_build
  SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS cross)

add_test(NAME e2e_windows_gui
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/e2e/windows_gui_e2e.py
    ${KORVALIN_WINDOWS_BUILD}/korvalin.exe $<TARGET_FILE:korvalin>
    $<TARGET_FILE:korvalin-nmea-sim> ${KORVALIN_WINDOWS_BUILD}/gui-wineprefix
    ${CMAKE_BINARY_DIR}/e2e-windows.png)
set_tests_properties(e2e_windows_gui PROPERTIES FIXTURES_REQUIRED windows_build
  SKIP_RETURN_CODE 77 TIMEOUT 180 ENVIRONMENT "${KORVALIN_E2E_ENVIRONMENT}" LABELS "cross;e2e")
add_test(NAME e2e_windows_chart_picture
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/e2e/chart_picture_e2e.py
    ${KORVALIN_WINDOWS_BUILD}/korvalin.exe ${CMAKE_BINARY_DIR}/e2e-windows-chart-picture.png
    Light 1024x700 ${KORVALIN_WINDOWS_BUILD}/chart-wineprefix)
set_tests_properties(e2e_windows_chart_picture PROPERTIES FIXTURES_REQUIRED windows_build
  SKIP_RETURN_CODE 77 TIMEOUT 180 ENVIRONMENT "${KORVALIN_E2E_ENVIRONMENT}" LABELS "cross;e2e")

# The Windows installer of that build: its tables, then install, upgrade and
# removal in a fresh wine prefix (tests/package-windows/msi_e2e.py).
add_test(NAME e2e_windows_msi
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/package-windows/msi_e2e.py
    ${KORVALIN_WINDOWS_BUILD} $<TARGET_FILE:korvalin-icon> ${PROJECT_VERSION}
    $<TARGET_FILE:korvalin-nmea-sim> ${CMAKE_BINARY_DIR}/windows-msi)
set_tests_properties(e2e_windows_msi PROPERTIES FIXTURES_REQUIRED windows_build
  SKIP_RETURN_CODE 77 TIMEOUT 240 ENVIRONMENT "${KORVALIN_E2E_ENVIRONMENT}" LABELS "cross;e2e")
