# The daily backup of a large data folder: the start-up delay on the day it runs.
add_executable(backup_bench ${CMAKE_CURRENT_LIST_DIR}/backup_bench.cpp)
target_link_libraries(backup_bench PRIVATE korvalin_core)
