# The sources of korvalin_core, shared by the host build and the Windows
# cross-compile check so that the two cannot drift apart. Every folder of src/
# but platform/ (its own library) and ui/ (drawing).
function(korvalin_core_sources out root)
  set(patterns)
  foreach(folder text base geo storage gnss dxf zones tracks map app)
    list(APPEND patterns ${root}/src/${folder}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
