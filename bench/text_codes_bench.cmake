# MTEXT/TEXT control codes of one long text: 1 000 000 "\P" line breaks.
add_executable(text_codes_bench ${CMAKE_CURRENT_LIST_DIR}/text_codes_bench.cpp)
target_link_libraries(text_codes_bench PRIVATE korvalin_core benchmark::benchmark)
