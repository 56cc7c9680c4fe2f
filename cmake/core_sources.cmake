# The sources of korvalin_core, shared by the host build and the Windows
# cross-compile check so that the two cannot drift apart.
function(korvalin_core_sources out root)
  set(patterns)
  foreach(folder text storage app geo map gnss dxf tracks zones)
    list(APPEND patterns ${root}/src/${folder}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  list(FILTER sources EXCLUDE REGEX "_ui\\.cpp$")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
