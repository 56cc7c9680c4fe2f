# Reading a million-point track, the map's polylines, and one recording step's writes.
add_executable(track_bench ${CMAKE_CURRENT_LIST_DIR}/track_bench.cpp)
target_link_libraries(track_bench PRIVATE korvalin_core)
