# Crash trials: the real program killed while it records a track and inside
# one write to each file it keeps (strace delays the write). A handful here; the
# long run is scripts/crash-trials. Uses the e2e tests' python and environment.
find_program(KORVALIN_STRACE strace REQUIRED)
add_test(NAME crash_trials
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/crash_trials.py
          $<TARGET_FILE:korvalin> $<TARGET_FILE:korvalin-nmea-sim> 2 --seed 1 --write-kills)
set_tests_properties(crash_trials
  PROPERTIES TIMEOUT 300 ENVIRONMENT "${KORVALIN_E2E_ENVIRONMENT}" LABELS e2e)
