# Grid conversions per point, the inner loop of DXF import and of the readouts.
add_executable(korvalin_geodesy_bench ${CMAKE_CURRENT_LIST_DIR}/geodesy_bench.cpp)
target_link_libraries(korvalin_geodesy_bench PRIVATE korvalin_core benchmark::benchmark_main)
