# Dead reckoning against the simulator's own route, at 30, 60 and 120 s of silence.
add_executable(reckoning_bench ${CMAKE_CURRENT_LIST_DIR}/reckoning_bench.cpp
                               ${CMAKE_SOURCE_DIR}/tools/nmea_sim/route.cpp)
target_include_directories(reckoning_bench PRIVATE ${CMAKE_SOURCE_DIR}/tools/nmea_sim)
target_link_libraries(reckoning_bench PRIVATE korvalin_core)
