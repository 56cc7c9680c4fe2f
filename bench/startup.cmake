# Start-up of the real window shell to the first frame; needs a display.
add_executable(korvalin_startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
target_link_libraries(korvalin_startup_bench PRIVATE korvalin_ui)
