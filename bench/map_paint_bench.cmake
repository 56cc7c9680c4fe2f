# One map frame over a synthetic chart of a million segments: the layer
# painter's culling, merging and draw-list building against one AddLine per segment.
add_executable(korvalin_map_paint_bench ${CMAKE_CURRENT_LIST_DIR}/map_paint_bench.cpp)
target_link_libraries(korvalin_map_paint_bench PRIVATE korvalin_ui benchmark::benchmark_main)
