# The data log: appending at its cap, and drawing its window full.
add_executable(data_log_bench ${CMAKE_CURRENT_LIST_DIR}/data_log_bench.cpp)
target_link_libraries(data_log_bench PRIVATE korvalin_ui benchmark::benchmark)
