#!/bin/sh
# Cross-builds the core, the platform layer and the core test suite for Windows
# with MinGW-w64, then runs the suite under wine in a prefix of its own inside
# the build folder (no display needed).
#   windows_tests.sh CMAKE SOURCE_DIR BUILD_DIR GENERATOR WARNINGS_AS_ERRORS
set -eu
cmake_program=$1 source_dir=$2 build_dir=$3 generator=$4 werror=$5
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || ! command -v wine >/dev/null; then
  echo "MinGW-w64 or wine is not installed, skipping"
  exit 77
fi
# -O1: at -O0 GCC 12 emits type_info::operator== into every object, which then
# clashes with the static libstdc++'s own at link time.
"$cmake_program" -S "$source_dir" -B "$build_dir" -G "$generator" \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/mingw-w64-x86_64.cmake" -DCMAKE_CXX_FLAGS=-O1 \
  -DKORVALIN_WARNINGS_AS_ERRORS="$werror" -DKORVALIN_WINDOWS_TESTS=ON
"$cmake_program" --build "$build_dir" --parallel 2

# mscoree and mshtml off: a new prefix would otherwise offer to download the
# .NET and HTML runtimes, which the tests do not use. Wine ships no font with
# Cyrillic letters: DejaVu goes into the prefix's Fonts folder, where the
# program looks. The zone is fixed: wine takes it from TZ when it starts.
export WINEPREFIX="$build_dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TZ=UTC
wineboot --init
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf \
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
wine "$build_dir/korvalin_core_tests.exe" --gtest_brief=1
# Once more in a zone with daylight saving, for the gap and the overlap.
TZ=Europe/Berlin KORVALIN_EXPECT_CENTRAL_EUROPE=1 \
  wine "$build_dir/korvalin_core_tests.exe" --gtest_brief=1 --gtest_filter='LocalTimeWindowsZone*'

