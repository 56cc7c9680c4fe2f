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
