# windows_cross_compile: configures and builds cross/ (core and platform
# libraries for Windows) with MinGW-w64. Skipped only when that compiler is
# not installed. (No semicolons in the script: CMake would split it there.)
set(KORVALIN_CROSS_SCRIPT [=[
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null
then
  echo "x86_64-w64-mingw32-g++-posix not found, skipping"
  exit 77
fi
"$1" -S "$2" -B "$3" -G "$4" -DCMAKE_TOOLCHAIN_FILE="$2/mingw-w64-x86_64.cmake" \
  -DKORVALIN_WARNINGS_AS_ERRORS="$5" &&
"$1" --build "$3" --parallel 2
]=])
add_test(NAME windows_cross_compile
  COMMAND sh -c "${KORVALIN_CROSS_SCRIPT}" sh
    ${CMAKE_COMMAND} ${CMAKE_SOURCE_DIR}/cross ${CMAKE_BINARY_DIR}/cross-windows
    "${CMAKE_GENERATOR}" ${KORVALIN_WARNINGS_AS_ERRORS})
set_tests_properties(windows_cross_compile PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1800 LABELS cross)
