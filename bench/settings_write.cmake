# The settings file's atomic save with its flushes, and the files an idle hour writes.
add_executable(settings_write_bench ${CMAKE_CURRENT_LIST_DIR}/settings_write_bench.cpp)
target_link_libraries(settings_write_bench PRIVATE korvalin_core)
