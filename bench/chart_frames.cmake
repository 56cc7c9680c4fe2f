# Whole frames while a 10 000 000-vertex chart loads and once it is drawn, with
# a 10 Hz receiver recorded throughout.
add_executable(korvalin_chart_frames_bench ${CMAKE_CURRENT_LIST_DIR}/chart_frames_bench.cpp)
target_link_libraries(korvalin_chart_frames_bench PRIVATE korvalin_ui)
