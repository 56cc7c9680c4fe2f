#!/bin/sh
# Cross-builds for Windows with MinGW-w64: the core, the platform layer and the
# core test suite, and the whole program with {fmt}, ImGui, GLFW and FreeType
# compiled from Debian's source packages, which are fetched into the build
# folder.
#   windows_build.sh CMAKE SOURCE_DIR BUILD_DIR GENERATOR WARNINGS_AS_ERRORS
set -eu
cmake_program=$1 source_dir=$2 build_dir=$3 generator=$4 werror=$5
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || ! command -v wine >/dev/null; then
  echo "MinGW-w64 or wine is not installed, skipping"
  exit 77
fi
# One build at a time in the folder: scripts/test starts one before ctest's.
mkdir -p "$build_dir"
exec 9>"$build_dir/.build-lock"
flock 9
"$source_dir/fetch_debian_sources.sh" "$build_dir/debian-sources"
# -O1: at -O0 GCC 12 emits type_info::operator== into every object, which then
# clashes with the static libstdc++'s own at link time.
"$cmake_program" -S "$source_dir" -B "$build_dir" -G "$generator" \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/mingw-w64-x86_64.cmake" -DCMAKE_CXX_FLAGS=-O1 \
  -DKORVALIN_WARNINGS_AS_ERRORS="$werror" -DKORVALIN_WINDOWS_TESTS=ON \
  -DKORVALIN_WINDOWS_GUI=ON -DKORVALIN_DEBIAN_SOURCES="$build_dir/debian-sources"
"$cmake_program" --build "$build_dir" --parallel 2
