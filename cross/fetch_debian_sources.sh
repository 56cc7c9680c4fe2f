#!/bin/sh
# Unpacks Debian 12's source packages of the libraries the Windows program is
# built with ({fmt}, ImGui, GLFW, FreeType) into DEST. apt works there with a
# source list, package lists and cache of its own, so the machine's apt
# configuration is neither used nor changed; the archive's signature is checked
# against Debian's keyring as for any install. Packages already unpacked are
# kept.
#   fetch_debian_sources.sh DEST
set -eu
# apt reads the paths below relative to its own folders, not to this one.
dest=$(realpath -m "$1")
packages="imgui glfw3 freetype fmtlib"

missing=
for package in $packages; do
  ls -d "$dest/$package"-*/ >/dev/null 2>&1 || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

apt_dir="$dest/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
  "http://deb.debian.org/debian bookworm main" >"$apt_dir/sources.list"
set -- -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=- \
  -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o Debug::NoLocking=1
# As root apt would download as the _apt user, who may not enter the build folder.
[ "$(id -u)" -eq 0 ] && set -- "$@" -o APT::Sandbox::User=root
apt-get "$@" -q update
cd "$dest"
# shellcheck disable=SC2086 # one word per package
apt-get "$@" -q source $missing
