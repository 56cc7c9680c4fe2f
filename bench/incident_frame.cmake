# Whole frames with a day's journal of 1 000 incidents, in the window and on the map.
add_executable(korvalin_incident_frame_bench ${CMAKE_CURRENT_LIST_DIR}/incident_frame_bench.cpp)
target_link_libraries(korvalin_incident_frame_bench PRIVATE korvalin_ui benchmark::benchmark)
