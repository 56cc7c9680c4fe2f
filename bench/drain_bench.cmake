# One frame's drain of a 10 000-line burst from the reader queue, apply_line included;
# fixes recorded of fixes sent when frames come every 2 s.
add_executable(drain_bench ${CMAKE_CURRENT_LIST_DIR}/drain_bench.cpp)
target_link_libraries(drain_bench PRIVATE korvalin_core benchmark::benchmark)
target_compile_definitions(drain_bench PRIVATE
  KORVALIN_SAMPLE_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
