#!/usr/bin/env python3
"""The Debian package of a built tree, unpacked and looked at.

  package_test.py CPACK BUILD_DIR VERSION
      packs BUILD_DIR with cpack into a temporary folder, then checks the
      control fields (dpkg-shlibdeps must have named the shared libraries),
      the exact list of files, the menu entry (desktop-file-validate, and its
      Exec and Icon found in the package) and the icon PNGs: each at its
      folder's size, and showing the drawn icon's pixels where they must be.
"""

import glob
import os
import subprocess
import sys
import tempfile

PROGRAMS = ["korvalin", "korvalin-nmea-sim", "nmea-replay", "dxf-info", "korvalin-tracks"]
ICON_SIZES = [16, 32, 48, 64, 128, 256]
EXPECTED_FILES = sorted(
    [f"usr/bin/{p}" for p in PROGRAMS]
    + ["usr/share/applications/korvalin.desktop",
       "usr/share/doc/korvalin/changelog.gz",
       "usr/share/doc/korvalin/copyright"]
    + [f"usr/share/man/man1/{p}.1.gz" for p in PROGRAMS]
    + [f"usr/share/icons/hicolor/{s}x{s}/apps/korvalin.png" for s in ICON_SIZES])

# Pixels of the drawn 64 x 64 icon: the sky's first row, the last row, the disc's
# centre. At 128 and 256 each drawn pixel is a whole block.
ICON_PIXELS = [((0, 0), (14, 58, 128, 255)), ((63, 63), (6, 28, 58, 255)),
               ((14, 42), (30, 180, 230, 255))]


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def build_package(cpack, build_dir, out_dir):
    result = subprocess.run([cpack, "-G", "DEB", "--config",
                             os.path.join(build_dir, "CPackConfig.cmake"), "-B", out_dir],
                            capture_output=True, text=True)
    assert result.returncode == 0, f"cpack failed:\n{result.stdout}{result.stderr}"
    debs = glob.glob(os.path.join(out_dir, "*.deb"))
    assert len(debs) == 1, debs
    return debs[0]


def check_control(deb, version):
    fields = dict(line.split(": ", 1) for line in
                  run("dpkg-deb", "-f", deb, "Package", "Version", "Depends",
                      "Recommends").splitlines())
    assert fields["Package"] == "korvalin", fields
    assert fields["Version"] == version, fields
    assert os.path.basename(deb) == f"korvalin_{version}_{run('dpkg', '--print-architecture').strip()}.deb", deb
    depends = [d.strip() for d in fields["Depends"].split(",")]
    names = {alternative.split()[0] for d in depends for alternative in d.split("|")}
    for wanted in ("libglfw3", "libc6", "libstdc++6", "fonts-dejavu-core"):
        assert wanted in names, f"Depends lacks {wanted}: {fields['Depends']}"
    assert "zenity" in fields["Recommends"], fields


def listed_files(root):
    found = []
    for folder, _, files in os.walk(root):
        found += [os.path.relpath(os.path.join(folder, f), root) for f in files]
    return sorted(found)


def check_desktop_entry(root):
    entry = os.path.join(root, "usr/share/applications/korvalin.desktop")
    result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
    assert result.returncode == 0 and not result.stdout.strip(), result.stdout + result.stderr
    with open(entry, encoding="utf-8") as f:
        keys = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    assert keys["Name"] == "Korvalin", keys
    assert keys["Exec"] == "korvalin", keys
    assert keys["Icon"] == "korvalin", keys
    assert any("\u0400" <= c <= "\u04ff" for c in keys["Comment[ru]"]), keys


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", path
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def rgba_at(path, x, y):
    raw = subprocess.run(["convert", path, "-crop", f"1x1+{x}+{y}", "-depth", "8", "rgba:-"],
                         check=True, capture_output=True).stdout
    return tuple(raw)


def check_icons(root):
    for size in ICON_SIZES:
        png = os.path.join(root, f"usr/share/icons/hicolor/{size}x{size}/apps/korvalin.png")
        assert png_size(png) == (size, size), f"{png}: {png_size(png)}"
        if size % 64 == 0:
            block = size // 64
            for (x, y), colour in ICON_PIXELS:
                for corner in ((0, 0), (block - 1, block - 1)):
                    at = (x * block + corner[0], y * block + corner[1])
                    assert rgba_at(png, *at) == colour, f"{size}: {at} {rgba_at(png, *at)}"


def main(argv):
    if len(argv) != 4:
        raise SystemExit(__doc__)
    cpack, build_dir, version = argv[1:]
    with tempfile.TemporaryDirectory() as temp:
        deb = build_package(cpack, build_dir, os.path.join(temp, "out"))
        check_control(deb, version)
        root = os.path.join(temp, "root")
        run("dpkg", "-x", deb, root)
        assert listed_files(root) == EXPECTED_FILES, listed_files(root)
        for program in PROGRAMS:
            assert os.access(os.path.join(root, "usr/bin", program), os.X_OK), program
        check_desktop_entry(root)
        check_icons(root)
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
