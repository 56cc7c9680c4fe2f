# Lines per second through the TCP and UDP readers on the loopback beside the
# serial reader on a pseudo-terminal, and memory under a UDP flood.
add_executable(net_reader_bench ${CMAKE_CURRENT_LIST_DIR}/net_reader_bench.cpp)
target_link_libraries(net_reader_bench PRIVATE korvalin_core benchmark::benchmark util)
