# The libraries compiled for Windows come from Debian's source packages, which
# fetch_debian_sources.sh unpacks into KORVALIN_DEBIAN_SOURCES.
set(KORVALIN_DEBIAN_SOURCES "" CACHE PATH
    "Folder with the unpacked Debian sources of fmtlib, imgui, glfw3 and freetype")

# The unpacked source folder of `package` ("imgui" finds imgui-1.86+ds).
function(korvalin_debian_source out package)
  file(GLOB found LIST_DIRECTORIES true "${KORVALIN_DEBIAN_SOURCES}/${package}-*")
  list(FILTER found INCLUDE REGEX "/${package}-[0-9][^/]*$")
  foreach(candidate IN LISTS found)
    if(IS_DIRECTORY ${candidate})
      set(${out} ${candidate} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "No ${package} sources in '${KORVALIN_DEBIAN_SOURCES}': "
                      "run cross/fetch_debian_sources.sh")
endfunction()
