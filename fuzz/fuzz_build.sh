#!/bin/sh
# Builds the fuzz targets with clang 16 (see CMakeLists.txt).
#   fuzz_build.sh CMAKE BUILD_DIR GENERATOR WARNINGS_AS_ERRORS OPTIMIZATION
# Exits 77 when clang 16 is not installed.
set -eu
cmake_program=$1 build_dir=$2 generator=$3 werror=$4 optimization=$5
source_dir=$(cd "$(dirname "$0")" && pwd)
if ! command -v clang++-16 >/dev/null; then
  echo "clang++-16 is not installed, skipping"
  exit 77
fi
# One build at a time in the folder: scripts/test starts one before ctest's.
mkdir -p "$build_dir"
exec 9>"$build_dir/.build-lock"
flock 9
"$cmake_program" -S "$source_dir" -B "$build_dir" -G "$generator" \
  -DCMAKE_CXX_COMPILER=clang++-16 -DKORVALIN_WARNINGS_AS_ERRORS="$werror" \
  -DKORVALIN_FUZZ_OPTIMIZATION="$optimization"
"$cmake_program" --build "$build_dir" --parallel 2
