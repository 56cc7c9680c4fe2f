# The largest waypoint and zone lists that round-trip, and what their autosave costs.
add_executable(geometry_save_bench ${CMAKE_CURRENT_LIST_DIR}/geometry_save_bench.cpp)
target_link_libraries(geometry_save_bench PRIVATE korvalin_core)
