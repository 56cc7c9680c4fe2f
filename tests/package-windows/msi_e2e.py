#!/usr/bin/python3
"""The Windows installer, built, installed, upgraded and removed under wine.

  msi_e2e.py PROGRAM_DIR ICON_TOOL VERSION NMEA_SIM WORK_DIR
      builds the installer of VERSION and of the next version from the Windows
      programs in PROGRAM_DIR (packaging/build_msi.sh) into WORK_DIR and checks
      their tables: language, code page, the UpgradeCode, per-user, the
      shortcut and its icon (the drawn icon at every size). Then, in a fresh
      wine prefix in WORK_DIR:
      - installs VERSION silently: the files and the Start-menu shortcut are
        where they belong, a tool starts; the installed korvalin.exe, finding
        its data folder through the korvalin-data-path.json a first start
        leaves beside it, reaches "GPS в норме" with the simulator as COM5 and
        sets its autostart value;
      - installs the next version over it: the program is replaced, the data
        folder, both korvalin-data-path.json files and the autostart value are
        untouched, and the new program finds its data and its receiver again;
        the older version then refuses to install over it;
      - removes it: only korvalin-data-path.json is left in the program's
        folder, the data folder and the per-user configuration are untouched,
        the autostart value is gone;
      - installs and removes once more with an autostart value that names
        another copy of the program: that value stays.
      Prints the sizes and times for the record.
"""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "e2e"), os.path.join(HERE, "..", "package")]

from package_test import ICON_PIXELS, rgba_at  # noqa: E402
from windows_gui_e2e import (COM_PORT, make_prefix, run_with_receiver, selected_port,  # noqa: E402
                             wine_env, write_settings)

BUILD_MSI = os.path.join(HERE, "..", "..", "packaging", "build_msi.sh")
# Written once in packaging/korvalin.wxs; a changed one would strand every
# installed copy.
UPGRADE_CODE = "{0750AC21-D0B8-45C5-952D-7960F60D3AD8}"
INSTALLED = ["copyright.txt", "dxf-info.exe", "korvalin-tracks.exe", "korvalin.exe",
             "nmea-replay.exe"]
ICO_SIZES = [16, 24, 32, 48, 64, 128, 256]
SOURCE_NO_ELEVATION = 8  # msidbSumInfoSourceTypeLUAPackage of the summary's Word Count
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
INSTALLER_KEY = r"HKCU\Software\Korvalin"
# msiexec's status when a launch condition refuses, as a Unix exit status
# carries it: its low byte.
ERROR_INSTALL_FAILURE = 1603 & 0xFF


def next_version(version):
    parts = version.split(".")
    if len(parts) == 2:
        return version + ".1"
    return ".".join(parts[:-1] + [str(int(parts[-1]) + 1)])


def timed(args, env=None):
    started = time.monotonic()
    result = subprocess.run(args, env=env, capture_output=True, text=True)
    assert result.returncode == 0, f"{args}: {result.returncode}\n{result.stdout}{result.stderr}"
    return time.monotonic() - started


# [SECTION] the package's tables

def table(msi, name):
    """The rows of a table as lists of fields (msiinfo export: three header lines)."""
    text = subprocess.run(["msiinfo", "export", msi, name], check=True,
                          capture_output=True).stdout.decode("utf-8")
    return [line.split("\t") for line in text.split("\r\n")[3:] if line]


def properties(msi):
    return {row[0]: row[1] for row in table(msi, "Property")}


def summary(msi):
    text = subprocess.run(["msiinfo", "suminfo", msi], check=True, capture_output=True,
                          text=True).stdout
    return dict(line.split(": ", 1) for line in text.splitlines() if ": " in line)


def check_tables(msi, version):
    props = properties(msi)
    assert props["ProductVersion"] == version, props
    assert props["ProductName"] == "Korvalin", props
    assert props["ProductLanguage"] == "1049", props
    assert props["UpgradeCode"] == UPGRADE_CODE, props
    # Per user: ALLUSERS unset, and the summary's source type says the package
    # needs no elevated rights, so Windows asks for no administrator.
    assert "ALLUSERS" not in props, props
    info = summary(msi)
    assert int(info["Source"].split()[0]) & SOURCE_NO_ELEVATION, info
    assert info["Template"] == "x64;1049", info
    assert info["Subject"] == "Korvalin — навигация для речного судна", info
    # The header line of _ForceCodepage is the code page.
    raw = subprocess.run(["msiinfo", "export", msi, "_ForceCodepage"], check=True,
                         capture_output=True).stdout
    assert raw.split(b"\r\n")[2].split(b"\t")[0] == b"1251", raw
    shortcuts = table(msi, "Shortcut")
    assert [(s[1], s[2], s[4], s[6], s[8]) for s in shortcuts] == [
        ("ProgramMenuFolder", "Korvalin", "[INSTALLDIR]korvalin.exe",
         "Навигация для речного судна", "korvalin.ico")], shortcuts
    assert sorted(row[2] for row in table(msi, "File")) == INSTALLED
    conditions = table(msi, "LaunchCondition")
    assert [c[0] for c in conditions] == ["NOT WIX_DOWNGRADE_DETECTED"], conditions
    assert "более новая версия" in conditions[0][1], conditions
    # The older version is removed before any file is copied.
    order = {row[0]: int(row[2]) for row in table(msi, "InstallExecuteSequence")}
    assert order["InstallValidate"] < order["RemoveExistingProducts"] < order["InstallInitialize"]


def ico_images(data):
    """(width, bytes) of each image of a Windows icon file."""
    assert data[:4] == b"\0\0\1\0", data[:4]
    count = int.from_bytes(data[4:6], "little")
    images = []
    for i in range(count):
        entry = data[6 + 16 * i:22 + 16 * i]
        width = entry[0] or 256
        assert (entry[1] or 256) == width, f"image {i} is not square"
        size = int.from_bytes(entry[8:12], "little")
        offset = int.from_bytes(entry[12:16], "little")
        images.append((width, data[offset:offset + size]))
    return images


def check_icon(msi, folder):
    icon = os.path.join(folder, "Icon.korvalin.ico")
    data = subprocess.run(["msiinfo", "extract", msi, "Icon.korvalin.ico"], check=True,
                          capture_output=True).stdout
    with open(icon, "wb") as f:
        f.write(data)
    images = ico_images(data)
    assert [width for width, _ in images] == ICO_SIZES, [width for width, _ in images]
    for width, png in images:
        assert png[:8] == b"\x89PNG\r\n\x1a\n", width
        assert int.from_bytes(png[16:20], "big") == width, width
        if width % 64:
            continue
        path = os.path.join(folder, f"icon-{width}.png")
        with open(path, "wb") as f:
            f.write(png)
        block = width // 64
        for (x, y), colour in ICON_PIXELS:
            at = (x * block + block - 1, y * block + block - 1)
            assert rgba_at(path, *at) == colour, f"{width}: {at} {rgba_at(path, *at)}"
    return icon


# [SECTION] the installed state

class Prefix:
    """A fresh wine prefix and its user's folders, as Windows and host paths."""

    def __init__(self, path):
        self.path = path
        self.env = wine_env(path)
        make_prefix(path, self.env)
        self.local, self.roaming, self.profile = [line.strip() for line in self.wine(
            "cmd", "/c", "echo %LOCALAPPDATA%&echo %APPDATA%&echo %USERPROFILE%").splitlines()]
        self.install_dir = self.local + r"\Programs\Korvalin"
        self.program = self.install_dir + r"\korvalin.exe"
        self.data_dir = self.profile + r"\Documents\Korvalin"
        self.config_dir = self.roaming + r"\Korvalin\Korvalin\config"
        self.shortcut = self.roaming + r"\Microsoft\Windows\Start Menu\Programs\Korvalin.lnk"

    def wine(self, *args):
        result = subprocess.run(["wine", *args], env=self.env, capture_output=True)
        assert result.returncode == 0, f"{args}: {result.returncode} {result.stderr!r}"
        return result.stdout.decode("utf-8", "replace")

    def host(self, windows_path):
        """drive_c is C:."""
        assert windows_path[:3].upper() == "C:\\", windows_path
        return os.path.join(self.path, "drive_c", *windows_path[3:].split("\\"))

    def msiexec(self, *args):
        return timed(["wine", "msiexec", *args, "/qn"], self.env)

    def msiexec_status(self, *args):
        return subprocess.run(["wine", "msiexec", *args, "/qn"], env=self.env,
                              capture_output=True).returncode

    def registry_value(self, key, name):
        result = subprocess.run(["wine", "reg", "query", key, "/v", name], env=self.env,
                                capture_output=True, text=True)
        if result.returncode != 0:
            return None
        for line in result.stdout.splitlines():
            fields = line.strip().split(None, 2)
            if fields[:2] == [name, "REG_SZ"]:
                return fields[2] if len(fields) == 3 else ""
        return None

    def has_key(self, key):
        return subprocess.run(["wine", "reg", "query", key], env=self.env,
                              capture_output=True).returncode == 0


def lnk_strings(path):
    """Target, working folder and icon of a shell link (MS-SHLLINK)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"\x4c\0\0\0", path
    flags = int.from_bytes(data[20:24], "little")
    at = 76
    if flags & 0x1:  # HasLinkTargetIDList
        at += 2 + int.from_bytes(data[at:at + 2], "little")
    target = None
    if flags & 0x2:  # HasLinkInfo: the local base path, in the ANSI code page
        info = data[at:]
        base = int.from_bytes(info[16:20], "little")
        target = info[base:info.index(b"\0", base)].decode("cp1251")
        at += int.from_bytes(info[0:4], "little")
    strings = {}
    for bit, name in ((0x4, "name"), (0x8, "relative_path"), (0x10, "working_dir"),
                      (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count = int.from_bytes(data[at:at + 2], "little")
            # Wine counts the terminating zero too.
            strings[name] = data[at + 2:at + 2 + 2 * count].decode("utf-16-le").rstrip("\0")
            at += 2 + 2 * count
    return target, strings


def folder_files(folder):
    """Relative path -> digest of every file under folder."""
    found = {}
    for parent, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(parent, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return found


def check_installed(prefix, program_dir, icon, beside=()):
    """beside: files of the operator's expected in the program's folder."""
    install_dir = prefix.host(prefix.install_dir)
    assert sorted(os.listdir(install_dir)) == sorted(INSTALLED + list(beside)), \
        os.listdir(install_dir)
    for name in INSTALLED:
        if name.endswith(".exe"):
            with open(os.path.join(program_dir, name), "rb") as a, \
                    open(os.path.join(install_dir, name), "rb") as b:
                assert a.read() == b.read(), f"{name} differs from the built one"
    target, strings = lnk_strings(prefix.host(prefix.shortcut))
    assert target.lower() == prefix.program.lower(), target
    assert strings["working_dir"].rstrip("\\").lower() == prefix.install_dir.lower(), strings
    assert strings["name"] == "Навигация для речного судна", strings
    # Windows Installer keeps the icon in its own folder and points the link there.
    icon_file = strings["icon"]
    with open(prefix.host(icon_file), "rb") as a, open(icon, "rb") as b:
        assert a.read() == b.read(), icon_file
    # A console tool runs from its installed place.
    usage = subprocess.run(["wine", prefix.install_dir + r"\dxf-info.exe"], env=prefix.env,
                           capture_output=True, text=True)
    assert usage.returncode == 2 and "usage: dxf-info" in usage.stderr, usage


def remember_data_folder(prefix):
    """What a first start's folder dialog leaves: the answer beside the
    program (its folder is the user's, so writable), and an older one in the
    per-user configuration folder."""
    text = '{\n  "data_root": "%s"\n}\n' % prefix.data_dir.replace("\\", "\\\\")
    for folder in (prefix.install_dir, prefix.config_dir):
        os.makedirs(prefix.host(folder), exist_ok=True)
        with open(os.path.join(prefix.host(folder), "korvalin-data-path.json"), "w") as f:
            f.write(text)


def kept_state(prefix):
    """Everything that is the operator's and must outlive an upgrade or a removal."""
    return {
        "data": folder_files(prefix.host(prefix.data_dir)),
        "config": folder_files(prefix.host(prefix.config_dir)),
        "beside the program": folder_files(prefix.host(prefix.install_dir)).get(
            "korvalin-data-path.json"),
    }


# [SECTION] the run

def main(argv):
    if len(argv) != 6:
        raise SystemExit(__doc__)
    program_dir, icon_tool, simulator, work_dir = map(os.path.abspath, argv[1:3] + argv[4:6])
    version = argv[3]
    tools = ("wixl", "msibuild", "msiinfo", "wine")
    if not all(map(shutil.which, tools)) or not os.path.exists(
            os.path.join(program_dir, "korvalin.exe")):
        print(f"The Windows build or one of {', '.join(tools)} is missing, skipping")
        sys.exit(77)
    os.makedirs(work_dir, exist_ok=True)
    newer = next_version(version)
    msi_old = os.path.join(work_dir, f"korvalin-{version}-x64.msi")
    msi_new = os.path.join(work_dir, f"korvalin-{newer}-x64.msi")
    build_s = timed([BUILD_MSI, program_dir, icon_tool, version, msi_old])
    timed([BUILD_MSI, program_dir, icon_tool, newer, msi_new])

    check_tables(msi_old, version)
    check_tables(msi_new, newer)
    assert properties(msi_old)["ProductCode"] != properties(msi_new)["ProductCode"]
    icon = check_icon(msi_old, work_dir)

    prefix = Prefix(os.path.join(work_dir, "wineprefix"))
    install_s = prefix.msiexec("/i", msi_old)
    check_installed(prefix, program_dir, icon)
    remember_data_folder(prefix)
    write_settings(prefix.host(prefix.data_dir), autostart_enabled=True)
    run_with_receiver(prefix.program, simulator, prefix.path,
                      os.path.join(work_dir, "installed.png"))
    assert selected_port(prefix.host(prefix.data_dir)) == COM_PORT
    autostart = prefix.registry_value(RUN_KEY, "Korvalin")
    assert autostart == f'"{prefix.program}"', autostart

    kept = kept_state(prefix)
    program_inode = os.stat(prefix.host(prefix.program)).st_ino
    upgrade_s = prefix.msiexec("/i", msi_new)
    check_installed(prefix, program_dir, icon, beside=["korvalin-data-path.json"])
    assert os.stat(prefix.host(prefix.program)).st_ino != program_inode, "korvalin.exe not replaced"
    assert kept_state(prefix) == kept, "the upgrade changed the operator's files"
    assert prefix.registry_value(RUN_KEY, "Korvalin") == autostart
    # The older version refuses to go over the newer one and changes nothing.
    upgraded_inode = os.stat(prefix.host(prefix.program)).st_ino
    refused = prefix.msiexec_status("/i", msi_old)
    assert refused == ERROR_INSTALL_FAILURE, refused
    assert os.stat(prefix.host(prefix.program)).st_ino == upgraded_inode
    run_with_receiver(prefix.program, simulator, prefix.path,
                      os.path.join(work_dir, "upgraded.png"))
    kept = kept_state(prefix)

    uninstall_s = prefix.msiexec("/x", msi_new)
    install_dir = prefix.host(prefix.install_dir)
    assert os.listdir(install_dir) == ["korvalin-data-path.json"], os.listdir(install_dir)
    assert not os.path.exists(prefix.host(prefix.shortcut)), "the shortcut is still there"
    assert not prefix.has_key(INSTALLER_KEY), "the installer's own values are still there"
    assert kept_state(prefix) == kept, "the removal changed the operator's files"
    assert prefix.registry_value(RUN_KEY, "Korvalin") is None, "the autostart value is still there"

    # Another copy's autostart value is not this installation's to remove.
    prefix.msiexec("/i", msi_new)
    other = r'"C:\Korvalin\korvalin.exe"'
    prefix.wine("reg", "add", RUN_KEY, "/v", "Korvalin", "/d", other, "/f")
    prefix.msiexec("/x", msi_new)
    assert prefix.registry_value(RUN_KEY, "Korvalin") == other

    print(f"MSI {os.path.getsize(msi_old)} bytes, built in {build_s:.1f} s; under wine: "
          f"install {install_s:.1f} s, upgrade {upgrade_s:.1f} s, uninstall {uninstall_s:.1f} s")
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
