# The whole program for Windows: ImGui, GLFW and FreeType compiled from
# Debian's source packages. Included before the project's warning flags.
korvalin_debian_source(GLFW_DIR glfw3)
korvalin_debian_source(FREETYPE_DIR freetype)
korvalin_debian_source(IMGUI_DIR imgui)

set(GLFW_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
set(GLFW_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(GLFW_BUILD_DOCS OFF CACHE BOOL "" FORCE)
set(GLFW_INSTALL OFF CACHE BOOL "" FORCE)
add_subdirectory(${GLFW_DIR} ${CMAKE_CURRENT_BINARY_DIR}/glfw EXCLUDE_FROM_ALL)

# Only the outline fonts the program reads; no compressed or colour glyphs.
foreach(feature ZLIB BZIP2 PNG HARFBUZZ BROTLI)
  set(FT_DISABLE_${feature} ON CACHE BOOL "" FORCE)
endforeach()
set(SKIP_INSTALL_ALL ON CACHE BOOL "" FORCE)
add_subdirectory(${FREETYPE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/freetype EXCLUDE_FROM_ALL)

add_library(imgui STATIC
  ${IMGUI_DIR}/imgui.cpp ${IMGUI_DIR}/imgui_draw.cpp ${IMGUI_DIR}/imgui_tables.cpp
  ${IMGUI_DIR}/imgui_widgets.cpp ${IMGUI_DIR}/misc/cpp/imgui_stdlib.cpp
  ${IMGUI_DIR}/misc/freetype/imgui_freetype.cpp
  ${IMGUI_DIR}/backends/imgui_impl_glfw.cpp ${IMGUI_DIR}/backends/imgui_impl_opengl3.cpp)
target_include_directories(imgui SYSTEM PUBLIC ${IMGUI_DIR} ${IMGUI_DIR}/backends
                           ${IMGUI_DIR}/misc/cpp ${IMGUI_DIR}/misc/freetype)
target_link_libraries(imgui PUBLIC glfw freetype opengl32)
# Their warnings are their maintainers' business.
foreach(library glfw freetype imgui)
  target_compile_options(${library} PRIVATE $<IF:$<BOOL:${MSVC}>,/w,-w>)
endforeach()
