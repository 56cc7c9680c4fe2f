# End-to-end tests: the built program in a private Xvfb server.
# scripts/setup installs Xvfb and python3-xlib for the system python3.
find_program(KORVALIN_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
find_program(KORVALIN_XVFB Xvfb REQUIRED)
set(KORVALIN_E2E_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/main_window_e2e.py)
# Software OpenGL, so that no GPU is needed. Leak checking off for the program:
# the GL driver's own allocations, freed by no one and unloaded at exit, are
# reported without a stack and cannot be told from ours (the unit and UI tests
# keep checking for leaks).
set(KORVALIN_E2E_ENVIRONMENT "LIBGL_ALWAYS_SOFTWARE=1;ASAN_OPTIONS=detect_leaks=0")
foreach(theme Light Dark)
  string(TOLOWER ${theme} theme_name)
  add_test(NAME e2e_main_window_${theme_name}
    COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${KORVALIN_E2E_SCRIPT} window $<TARGET_FILE:korvalin>
            ${CMAKE_BINARY_DIR}/e2e-main-window-${theme_name}.png ${theme})
endforeach()
add_test(NAME e2e_main_window_without_fonts
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${KORVALIN_E2E_SCRIPT} window $<TARGET_FILE:korvalin>
          ${CMAKE_BINARY_DIR}/e2e-main-window-without-fonts.png Light no-fonts)
add_test(NAME e2e_main_window_placement
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${KORVALIN_E2E_SCRIPT} placement $<TARGET_FILE:korvalin>)
add_test(NAME e2e_main_window_small_screen
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${KORVALIN_E2E_SCRIPT} small-screen $<TARGET_FILE:korvalin>
          ${CMAKE_BINARY_DIR}/e2e-main-window-small-screen.png)
add_test(NAME e2e_data_dir_failure
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${KORVALIN_E2E_SCRIPT} data-dir-failure $<TARGET_FILE:korvalin>)
set_tests_properties(e2e_main_window_light e2e_main_window_dark e2e_main_window_without_fonts
  e2e_main_window_placement e2e_main_window_small_screen e2e_data_dir_failure
  PROPERTIES TIMEOUT 120 ENVIRONMENT "${KORVALIN_E2E_ENVIRONMENT}" LABELS e2e)
add_test(NAME e2e_receiver
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/receiver_e2e.py
          $<TARGET_FILE:korvalin> $<TARGET_FILE:korvalin-nmea-sim>
          ${CMAKE_BINARY_DIR}/e2e-receiver.png)
add_test(NAME e2e_map
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/receiver_e2e.py
          $<TARGET_FILE:korvalin> $<TARGET_FILE:korvalin-nmea-sim>
          ${CMAKE_BINARY_DIR}/e2e-map.png map)
add_test(NAME e2e_dxf
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/receiver_e2e.py
          $<TARGET_FILE:korvalin> $<TARGET_FILE:korvalin-nmea-sim>
          ${CMAKE_BINARY_DIR}/e2e-dxf.png dxf)
set_tests_properties(e2e_receiver e2e_map e2e_dxf
  PROPERTIES TIMEOUT 120 ENVIRONMENT "${KORVALIN_E2E_ENVIRONMENT}" LABELS e2e)
add_test(NAME e2e_receiver_return
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/receiver_return_e2e.py
          $<TARGET_FILE:korvalin> $<TARGET_FILE:korvalin-nmea-sim>
          ${CMAKE_BINARY_DIR}/e2e-receiver-return)
set_tests_properties(e2e_receiver_return
  PROPERTIES TIMEOUT 120 ENVIRONMENT "${KORVALIN_E2E_ENVIRONMENT}" LABELS e2e)
add_test(NAME e2e_network_receiver
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/network_receiver_e2e.py
          $<TARGET_FILE:korvalin> $<TARGET_FILE:korvalin-nmea-sim>
          ${CMAKE_BINARY_DIR}/e2e-network-receiver)
set_tests_properties(e2e_network_receiver
  PROPERTIES TIMEOUT 120 ENVIRONMENT "${KORVALIN_E2E_ENVIRONMENT}" LABELS e2e)
add_test(NAME e2e_dialog_beside_the_frames
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/dialog_e2e.py
          $<TARGET_FILE:korvalin> $<TARGET_FILE:korvalin-nmea-sim>
          ${CMAKE_BINARY_DIR}/e2e-dialog.png)
set_tests_properties(e2e_dialog_beside_the_frames
  PROPERTIES TIMEOUT 180 ENVIRONMENT "${KORVALIN_E2E_ENVIRONMENT}" LABELS e2e)
add_test(NAME e2e_close_once
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/close_e2e.py $<TARGET_FILE:korvalin>)
set_tests_properties(e2e_close_once
  PROPERTIES TIMEOUT 300 ENVIRONMENT "${KORVALIN_E2E_ENVIRONMENT}" LABELS e2e)
add_test(NAME e2e_track_recording
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/track_e2e.py
          $<TARGET_FILE:korvalin> $<TARGET_FILE:korvalin-nmea-sim>
          ${CMAKE_BINARY_DIR}/e2e-track.png)
set_tests_properties(e2e_track_recording
  PROPERTIES TIMEOUT 120 ENVIRONMENT "${KORVALIN_E2E_ENVIRONMENT}" LABELS e2e)
add_test(NAME e2e_full_disk
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/full_disk_e2e.py
          $<TARGET_FILE:korvalin> $<TARGET_FILE:korvalin-nmea-sim>
          ${CMAKE_BINARY_DIR}/e2e-full-disk.png)
set_tests_properties(e2e_full_disk
  PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77 ENVIRONMENT "${KORVALIN_E2E_ENVIRONMENT}" LABELS e2e)
add_test(NAME e2e_second_instance
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/instance_e2e.py
          $<TARGET_FILE:korvalin> ${CMAKE_BINARY_DIR}/e2e-second-instance.png)
set_tests_properties(e2e_second_instance
  PROPERTIES TIMEOUT 180 ENVIRONMENT "${KORVALIN_E2E_ENVIRONMENT}" LABELS e2e)
add_test(NAME e2e_waypoints_and_zones
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/zones_e2e.py
          $<TARGET_FILE:korvalin> ${CMAKE_BINARY_DIR}/e2e-zones.png)
set_tests_properties(e2e_waypoints_and_zones
  PROPERTIES TIMEOUT 120 ENVIRONMENT "${KORVALIN_E2E_ENVIRONMENT}" LABELS e2e)
add_test(NAME e2e_settings_window
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/settings_e2e.py
          $<TARGET_FILE:korvalin> ${CMAKE_BINARY_DIR}/e2e-settings-guide.png)
set_tests_properties(e2e_settings_window
  PROPERTIES TIMEOUT 120 ENVIRONMENT "${KORVALIN_E2E_ENVIRONMENT}" LABELS e2e)
foreach(check long-migration backup-failure start-failure)
  add_test(NAME e2e_startup_${check}
    COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/startup_e2e.py ${check}
            $<TARGET_FILE:korvalin> ${CMAKE_BINARY_DIR}/e2e-startup-${check}.png)
  set_tests_properties(e2e_startup_${check}
    PROPERTIES TIMEOUT 900 ENVIRONMENT "${KORVALIN_E2E_ENVIRONMENT}" LABELS e2e)
endforeach()
add_test(NAME e2e_jamming_watch
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/jamming_e2e.py
          $<TARGET_FILE:korvalin> $<TARGET_FILE:korvalin-nmea-sim>
          ${CMAKE_BINARY_DIR}/e2e-jamming.png)
set_tests_properties(e2e_jamming_watch
  PROPERTIES TIMEOUT 240 ENVIRONMENT "${KORVALIN_E2E_ENVIRONMENT}" LABELS e2e)
add_test(NAME e2e_reckoning_against_the_truth
  COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/reckoning_e2e.py
          $<TARGET_FILE:korvalin> $<TARGET_FILE:korvalin-nmea-sim>
          ${CMAKE_BINARY_DIR}/e2e-reckoning.png)
set_tests_properties(e2e_reckoning_against_the_truth
  PROPERTIES TIMEOUT 300 ENVIRONMENT "${KORVALIN_E2E_ENVIRONMENT}" LABELS e2e)
foreach(theme Light Dark)
  string(TOLOWER ${theme} theme_name)
  add_test(NAME e2e_map_objects_${theme_name}
    COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/map_objects_e2e.py
            $<TARGET_FILE:korvalin> $<TARGET_FILE:korvalin-nmea-sim>
            ${CMAKE_BINARY_DIR}/e2e-map-objects-${theme_name}.png ${theme})
  set_tests_properties(e2e_map_objects_${theme_name}
    PROPERTIES TIMEOUT 240 ENVIRONMENT "${KORVALIN_E2E_ENVIRONMENT}" LABELS e2e)
endforeach()
# A dense chart moved with the real pointer, on the smallest screen and a big one.
foreach(run "Light;1024x700" "Dark;1600x1000")
  list(GET run 0 theme)
  list(GET run 1 screen)
  string(TOLOWER "${theme}" theme_name)
  add_test(NAME e2e_chart_picture_${theme_name}
    COMMAND ${KORVALIN_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/chart_picture_e2e.py
            $<TARGET_FILE:korvalin> ${CMAKE_BINARY_DIR}/e2e-chart-picture-${theme_name}.png
            ${theme} ${screen})
  set_tests_properties(e2e_chart_picture_${theme_name}
    PROPERTIES TIMEOUT 120 ENVIRONMENT "${KORVALIN_E2E_ENVIRONMENT}" LABELS e2e)
endforeach()
