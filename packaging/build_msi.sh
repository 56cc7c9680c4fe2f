#!/bin/sh
# Builds the Windows installer from programs built for Windows.
#   build_msi.sh PROGRAM_DIR ICON_TOOL VERSION MSI
# PROGRAM_DIR holds korvalin.exe and the tools (cross/ builds them), ICON_TOOL
# is the host's korvalin-icon, VERSION the product version (major.minor or
# major.minor.build, as Windows Installer compares them), MSI the file to write.
set -eu
program_dir=$1 icon_tool=$2 version=$3 msi=$4
packaging_dir=$(cd "$(dirname "$0")" && pwd)

# Windows Installer's limits: major and minor up to 255, build up to 65535.
if ! echo "$version" | grep -Eqx '[0-9]+\.[0-9]+(\.[0-9]+)?' ||
  ! echo "$version" | awk -F. '{ exit !($1 <= 255 && $2 <= 255 && (NF < 3 || $3 <= 65535)) }'; then
  echo "build_msi.sh: '$version' is not a version Windows Installer takes (255.255.65535 at most)" >&2
  exit 2
fi

# wixl finds files only by names relative to the folder it runs in.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
for program in korvalin nmea-replay dxf-info korvalin-tracks; do
  cp "$program_dir/$program.exe" "$stage/"
done
cp "$packaging_dir/copyright" "$stage/copyright.txt"
"$icon_tool" --ico "$stage/korvalin.ico"

msi=$(realpath -m "$msi")
mkdir -p "$(dirname "$msi")"
(cd "$stage" && wixl -a x64 -D Version="$version" -o "$msi" "$packaging_dir/korvalin.wxs")

# What wixl 0.101 cannot write: the tables' code page, the language of the
# summary's template, and so the Russian texts of the tables, which replace
# the English ones of korvalin.wxs.
printf '\r\n\r\n1251\t_ForceCodepage\r\n' >"$stage/_ForceCodepage.idt"
msibuild "$msi" -i "$stage/_ForceCodepage.idt"
# msibuild sets the subject, the author and the template together: the first
# two as wixl wrote them.
subject=$(msiinfo suminfo "$msi" | sed -n 's/^Subject: //p')
author=$(msiinfo suminfo "$msi" | sed -n 's/^Author: //p')
msibuild "$msi" -s "$subject" "$author" "x64;1049"
msibuild "$msi" \
  -q "UPDATE \`LaunchCondition\` SET \`Description\` = 'Уже установлена более новая версия Korvalin. Чтобы вернуться к этой, сначала удалите установленную.' WHERE \`Condition\` = 'NOT WIX_DOWNGRADE_DETECTED'" \
  -q "UPDATE \`Shortcut\` SET \`Description\` = 'Навигация для речного судна' WHERE \`Shortcut\` = 'KorvalinShortcut'"
