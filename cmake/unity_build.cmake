# Most of a library file's compile time goes to parsing the same standard,
# JSON and {fmt} headers; compiled in batches of eight they are parsed once a
# batch (about half the libraries' compile time). Names private to a file must
# therefore differ across the library. (GCC's precompiled headers saved
# nothing here.)
function(korvalin_unity_build)
  foreach(target ${ARGN})
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endforeach()
endfunction()

# The UI library: ImVec2 arithmetic in every batch, and the window shell on its
# own, because GLFW's OpenGL header clashes with ImGui's loader.
function(korvalin_unity_build_ui target window_shell)
  korvalin_unity_build(${target})
  target_compile_definitions(${target} PRIVATE IMGUI_DEFINE_MATH_OPERATORS)
  set_source_files_properties(${window_shell} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
