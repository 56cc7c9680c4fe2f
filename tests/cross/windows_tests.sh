#!/bin/sh
# Runs the core test suite built by windows_build.sh under wine, in a prefix of
# its own inside the build folder (no display needed).
#   windows_tests.sh BUILD_DIR
set -eu
build_dir=$1
if [ ! -e "$build_dir/korvalin_core_tests.exe" ] || ! command -v wine >/dev/null; then
  echo "The Windows build or wine is missing, skipping"
  exit 77
fi

# mscoree and mshtml off: a new prefix would otherwise offer to download the
# .NET and HTML runtimes, which the tests do not use. Wine ships no font with
# Cyrillic letters: DejaVu goes into the prefix's Fonts folder, where the
# program looks. The zone is fixed: wine takes it from TZ when it starts.
export WINEPREFIX="$build_dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TZ=UTC
rm -rf "$WINEPREFIX"
wineboot --init
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf \
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf "$WINEPREFIX/drive_c/windows/Fonts/"

# COM5 is a pseudo-terminal held on this side by the relay, which carries out
# what the serial tests ask through its folder (Z: is the host's root). Wine
# takes the port from its table of ports when its server starts.
relay_dir="$build_dir/com-port-relay"
rm -rf "$relay_dir"
mkdir -p "$relay_dir"
python3 "$(dirname "$0")/com_port_relay.py" "$relay_dir" &
relay=$!
# Wine's server first: the terminal became its controlling one when it opened
# COM5, so the relay's end would hang it up.
trap 'wineserver --kill; kill $relay 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$relay_dir/ready" ] && break; sleep 0.1; done
[ -s "$relay_dir/ready" ] || { echo "the COM port relay did not start"; exit 1; }
wine reg add 'HKLM\Software\Wine\Ports' /v COM5 /d "$(cat "$relay_dir/ready")" /f >/dev/null 2>&1
wineserver --kill
export KORVALIN_COM_PORT=COM5 KORVALIN_COM_RELAY_DIR="Z:$relay_dir"

wine "$build_dir/korvalin_core_tests.exe" --gtest_brief=1
# The operator's language: the system's error texts in Russian, as UTF-8.
LC_ALL=ru_RU.UTF-8 KORVALIN_EXPECT_RUSSIAN=1 \
  wine "$build_dir/korvalin_core_tests.exe" --gtest_brief=1 --gtest_filter='ErrorText*'
# Once more in a zone with daylight saving, for the gap and the overlap.
TZ=Europe/Berlin KORVALIN_EXPECT_CENTRAL_EUROPE=1 \
  wine "$build_dir/korvalin_core_tests.exe" --gtest_brief=1 --gtest_filter='LocalTimeWindowsZone*'

