# What `cmake --install` puts under the prefix, and the Debian package that
# cpack builds from the same rules (scripts/package).
include(GNUInstallDirs)

# Debian wants 0755 folders whatever the umask of the machine that packs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(KORVALIN_PROGRAMS korvalin korvalin-nmea-sim nmea-replay dxf-info korvalin-tracks)
install(TARGETS ${KORVALIN_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/korvalin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The window icon at the freedesktop icon theme's usual sizes, drawn by the
# same code as the window's; no image file is kept in the sources.
set(KORVALIN_ICON_SIZES 16 32 48 64 128 256)
set(KORVALIN_ICON_FILES)
foreach(size ${KORVALIN_ICON_SIZES})
  set(folder ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps)
  add_custom_command(OUTPUT ${folder}/korvalin.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND korvalin-icon ${size} ${folder}/korvalin.png
    DEPENDS korvalin-icon
    COMMENT "Drawing the ${size} x ${size} icon"
    VERBATIM)
  list(APPEND KORVALIN_ICON_FILES ${folder}/korvalin.png)
  install(FILES ${folder}/korvalin.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(korvalin_icons ALL DEPENDS ${KORVALIN_ICON_FILES})

# A Debian package carries its copyright, a changelog and manual pages, the
# last two compressed the way Debian compresses them (-9, no name or time
# stamp inside).
set(KORVALIN_PACKAGE_MAINTAINER "Korvalin developers <korvalin@example.org>"
  CACHE STRING "Maintainer field of the Debian package and its changelog")
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
function(korvalin_gzip_for_install source gz destination)
  add_custom_command(OUTPUT ${gz}
    COMMAND gzip -9n -c ${source} > ${gz}
    DEPENDS ${source})
  list(APPEND KORVALIN_GZ_FILES ${gz})
  set(KORVALIN_GZ_FILES ${KORVALIN_GZ_FILES} PARENT_SCOPE)
  install(FILES ${gz} DESTINATION ${destination})
endfunction()
set(KORVALIN_GZ_FILES)
korvalin_gzip_for_install(${CMAKE_BINARY_DIR}/packaging/changelog
  ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${CMAKE_INSTALL_DOCDIR})
foreach(program ${KORVALIN_PROGRAMS})
  korvalin_gzip_for_install(${CMAKE_SOURCE_DIR}/packaging/man/${program}.1
    ${CMAKE_BINARY_DIR}/packaging/${program}.1.gz ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(korvalin_package_docs ALL DEPENDS ${KORVALIN_GZ_FILES})
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvalin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "navigation for a small river vessel")
# cpack keeps the line breaks as they are; Debian wants lines under 80.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Korvalin reads a GNSS receiver on a serial port (NMEA 0183), shows the"
  "vessel on a map drawn from DXF charts and says at every moment whether"
  "the position can be trusted: no data, no fix, a stale fix or a jump that"
  "may be jamming. It records tracks, exports them to GPX, GeoJSON and CSV,"
  "and finds where the vessel was at a given time. The interface is in"
  "Russian."
  "."
  "The package also holds the receiver simulator korvalin-nmea-sim, which"
  "sails a built-in route on a pseudo-terminal for trying the program"
  "without hardware, and the tools nmea-replay, dxf-info and"
  "korvalin-tracks.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KORVALIN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Shared libraries come from dpkg-shlibdeps; what the program needs beyond
# them is named here. The interface is Russian, and without a font with
# Cyrillic it falls back to ImGui's own font, which has none: a font is a
# dependency. The folder, file and save dialogs are run through zenity or
# kdialog; without either a dialog counts as cancelled and the program still
# works, so they are only recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core | fonts-noto-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity | kdialog")
include(CPack)
