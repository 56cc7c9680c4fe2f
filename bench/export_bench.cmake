# Exporting a million-point track to GPX, GeoJSON and CSV.
add_executable(export_bench ${CMAKE_CURRENT_LIST_DIR}/export_bench.cpp)
target_link_libraries(export_bench PRIVATE korvalin_core)
