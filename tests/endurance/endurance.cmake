# A few seconds of the hostile receiver against the test build; the minute-long
# run and the long run with a track are scripts/hostile-device and scripts/long-run.
add_test(NAME hostile_device
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/hostile_device.py
          $<TARGET_FILE:korvalin> 5 ${CMAKE_BINARY_DIR}/hostile-device)
set_tests_properties(hostile_device
  PROPERTIES TIMEOUT 120 ENVIRONMENT "${KORVALIN_E2E_ENVIRONMENT}" LABELS e2e)
