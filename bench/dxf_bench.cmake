# DXF import of large generated charts (or any file given), against the floor of
# reading the file and splitting it into lines.
add_executable(korvalin_dxf_bench ${CMAKE_CURRENT_LIST_DIR}/dxf_bench.cpp)
target_link_libraries(korvalin_dxf_bench PRIVATE korvalin_core benchmark::benchmark)
