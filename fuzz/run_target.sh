#!/bin/sh
# Runs one fuzz target on its working corpus, which keeps what the runs found
# and takes in new seeds; crash-, leak-, timeout- and oom- files go to the
# findings folder. The input sizes, dictionaries and seeds of each target are
# said here alone.
#   run_target.sh [--fresh] BUILD_DIR TARGET WORK_DIR [libFuzzer options...]
# --fresh starts from the seeds alone, with no findings of earlier runs.
# The exit status is the fuzzer's: non-zero on a finding.
set -eu
fresh=false
if [ "$1" = --fresh ]; then
  fresh=true
  shift
fi
build_dir=$1 target=$2 work_dir=$3
shift 3
fuzz_dir=$(cd "$(dirname "$0")" && pwd)
test_data=$(dirname "$fuzz_dir")/tests/data

# max_len: the longest input tried; a few lines for NMEA, past the 4096-byte
# line limit for the byte stream, past the 8 KB read buffer for track files.
# Extra seed folders are read, never written.
extra_seeds=
dict=json
case $target in
  nmea_fuzz)          max_len=4096;  dict=nmea; extra_seeds=$test_data/nmea ;;
  serial_lines_fuzz)  max_len=10000; dict=nmea; extra_seeds=$test_data/nmea ;;
  dxf_fuzz)           max_len=65536; dict=dxf;  extra_seeds=$test_data/dxf ;;
  app_settings_fuzz)  max_len=16384 ;;
  track_file_fuzz)    max_len=20000 ;;
  history_csv_fuzz)   max_len=8192 ;;
  *)                  max_len=4096 ;;
esac

if [ ! -x "$build_dir/$target" ]; then
  echo "$build_dir/$target is not built, skipping"
  exit 77
fi

seeds=${target%_fuzz}
corpus=$work_dir/corpus/$target
findings=$work_dir/findings/$target
if $fresh; then
  rm -rf "$corpus" "$findings"
fi
mkdir -p "$corpus" "$findings"
if [ -d "$fuzz_dir/seeds/$seeds" ]; then
  cp "$fuzz_dir/seeds/$seeds"/* "$corpus"/
fi

# The readers that take a path write their input to a file for every run, and
# some flush it to the device: a memory file system keeps that cheap.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
symbolizer=/usr/lib/llvm-16/bin/llvm-symbolizer
if [ -x "$symbolizer" ]; then
  export ASAN_SYMBOLIZER_PATH="$symbolizer"
fi

# -timeout: seconds for one input; no reader may take that long on a few KB.
# -rss_limit_mb: far above what any of these inputs needs.
# shellcheck disable=SC2086  # extra_seeds is one folder or none
exec "$build_dir/$target" -max_len="$max_len" -dict="$fuzz_dir/dictionaries/$dict.dict" \
  -timeout=10 -rss_limit_mb=2048 -error_exitcode=1 -timeout_exitcode=1 \
  -artifact_prefix="$findings/" "$@" "$corpus" $extra_seeds
