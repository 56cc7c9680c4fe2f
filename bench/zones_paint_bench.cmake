# One map frame with 10 000 waypoints and 2 000 hatched zones, and one selection click over them.
add_executable(korvalin_zones_paint_bench ${CMAKE_CURRENT_LIST_DIR}/zones_paint_bench.cpp)
target_link_libraries(korvalin_zones_paint_bench PRIVATE korvalin_ui benchmark::benchmark)
