# The Debian package cpack makes from this build folder. Labelled package so
# that the sanitizer run, which builds only some targets, leaves it out.
find_program(KORVALIN_PACKAGE_PYTHON3 python3 REQUIRED)
add_test(NAME package
  COMMAND ${KORVALIN_PACKAGE_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/package_test.py
          ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
set_tests_properties(package PROPERTIES TIMEOUT 120 LABELS package)
