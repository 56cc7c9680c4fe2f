# apply_line throughput on a realistic sentence mix, or on a capture file.
add_executable(nmea_bench ${CMAKE_CURRENT_LIST_DIR}/nmea_bench.cpp)
target_link_libraries(nmea_bench PRIVATE korvalin_core benchmark::benchmark)
