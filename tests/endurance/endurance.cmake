# A few seconds of the hostile receiver against the test build; the minute-long
# run and the long run with a track are scripts/hostile-device and scripts/long-run.
add_test(NAME hostile_device
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/hostile_device.py
          $<TARGET_FILE:korvalin> 5 ${CMAKE_BINARY_DIR}/hostile-device)
# AddressSanitizer keeps up to 256 MB of freed memory back from reuse to catch
# use after free; the flood frees a lot, so the memory bound would measure that
# quarantine. A small one still catches a use soon after the free.
set_tests_properties(hostile_device PROPERTIES TIMEOUT 120 LABELS e2e
  ENVIRONMENT "LIBGL_ALWAYS_SOFTWARE=1;ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=16")
