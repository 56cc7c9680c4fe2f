#!/usr/bin/python3
"""End to end: a full disk under a recording, and the recording after it.

  full_disk_e2e.py KORVALIN NMEA_SIM SCREENSHOT
      puts the data folder on a 1 MB tmpfs, starts the receiver simulator and
      the program with its port selected, clicks "Старт трек", lets fixes
      arrive, then fills the file system to the last byte for a few seconds
      (screenshot SCREENSHOT with "-full" before ".png") and frees it again
      (SCREENSHOT with "-resumed"). Then, with the window closed: every line
      the track file had before the disk filled is still there, the recording
      went on by itself once space returned, at most one cut line lies between,
      and the settings, waypoints and zones files are whole. The message line
      shows the error while the disk is full and something else after.

Needs the right to mount a tmpfs (root); without it the test is skipped
(exit status 77).
"""

import json
import os
import subprocess
import sys
import tempfile
import time

from e2e_support import click, screenshot, wait_for
from main_window_e2e import TIMEOUT_S, Xvfb, program_env, run_until_closed, settings_text
from receiver_e2e import grab, read_port, wait_for_ok_badge
from track_e2e import SIMULATOR_SPEED_KN, start_button_box

SKIPPED = 77
TMPFS_SIZE = "1m"
TRACK_FILE = os.path.join("tracks", "track-00001.ndjson")
RECORD_S = 4
FULL_S = 5
# The message line: the bottom bar's text right of the cursor readout.
MESSAGE_LINE = (300, 872, 1100, 24)
# Written by the program anew at its first save, then compared after the disk was full.
GEOMETRY = {
    "waypoints.json": json.dumps([{"id": 1, "name": "Буй", "comment": "",
                                   "point": {"lat": 56.3, "lon": 44.0}}]),
    "zones.json": json.dumps([{"id": 2, "name": "Плёс", "points": [
        {"lat": 56.3, "lon": 44.0}, {"lat": 56.4, "lon": 44.1}], "hatched": True,
        "selected": False}]),
}


def mount_tmpfs(folder):
    os.makedirs(folder)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={TMPFS_SIZE}", "tmpfs", folder],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return mounted.returncode == 0, mounted.stderr.strip()


def fill(folder):
    """Writes a file until the file system refuses another byte."""
    filler = os.path.join(folder, "filler")
    with open(filler, "wb", buffering=0) as f:
        for size in (65536, 4096, 512, 1):
            try:
                while True:
                    f.write(b"\0" * size)
            except OSError:
                pass
    return filler


def track_lines(data):
    with open(os.path.join(data, TRACK_FILE), "rb") as f:
        return f.read().split(b"\n")


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def is_point(line):
    try:
        return "at" in json.loads(line)
    except ValueError:
        return False


def record_through_a_full_disk(server, conn, window, data, screenshot_path):
    wait_for_ok_badge(conn, window)
    start = wait_for("no enabled 'Старт трек' in the top bar",
                     lambda: start_button_box(conn, window))
    click(server, window, ((start[0] + start[2]) // 2, (start[1] + start[3]) // 2))
    wait_for("no track file", lambda: os.path.exists(os.path.join(data, TRACK_FILE)))
    time.sleep(RECORD_S)
    message_before = grab(conn, window, MESSAGE_LINE)

    geometry = {name: read_text(os.path.join(data, "geometry", name)) for name in GEOMETRY}
    assert "Буй" in geometry["waypoints.json"] and "Плёс" in geometry["zones.json"], geometry
    filler = fill(data)
    before = [line for line in track_lines(data) if line]
    time.sleep(FULL_S)
    screenshot(server, screenshot_path.replace(".png", "-full.png"))
    message_full = grab(conn, window, MESSAGE_LINE)
    assert message_full != message_before, "the message line did not change on a full disk"
    # The track file's last page may hold a few more lines while the disk is full.
    at_free = len([line for line in track_lines(data) if is_point(line)])
    os.remove(filler)

    wait_for("the recording did not resume once space returned", lambda: len(
        [line for line in track_lines(data) if is_point(line)]) >= at_free + 3)
    wait_for("the error stayed after writing worked again",
             lambda: grab(conn, window, MESSAGE_LINE) != message_full)
    screenshot(server, screenshot_path.replace(".png", "-resumed.png"))
    return before, geometry


def check_files(data, before, geometry_before):
    lines = [line for line in track_lines(data) if line]
    assert lines[:len(before)] == before, "a line written before the disk filled was lost"
    unreadable = [line for line in lines if not is_point(line)]
    assert len(unreadable) <= 1, f"cut lines: {unreadable}"
    for name, text in geometry_before.items():
        assert read_text(os.path.join(data, "geometry", name)) == text, f"{name} changed"
    with open(os.path.join(data, "settings", "app-state.json"), encoding="utf-8") as f:
        json.load(f)
    with open(os.path.join(data, "tracks", "index.json"), encoding="utf-8") as f:
        json.load(f)
    return len(lines) - len(before) - len(unreadable)


def check_full_disk(program_path, simulator_path, screenshot_path):
    with tempfile.TemporaryDirectory() as root:
        data = os.path.join(root, "data")
        mounted, why = mount_tmpfs(data)
        if not mounted:
            print(f"skipped: cannot mount a tmpfs here: {why}")
            return SKIPPED
        try:
            with Xvfb() as server:
                check_with_the_mount(program_path, simulator_path, screenshot_path, root, data,
                                     server)
        finally:
            subprocess.run(["umount", data], check=False)
    return 0


def check_with_the_mount(program_path, simulator_path, screenshot_path, root, data, server):
    runtime = os.path.join(root, "runtime")
    os.makedirs(runtime, mode=0o700)
    simulator = subprocess.Popen([simulator_path, "--speed-kn", SIMULATOR_SPEED_KN],
                                 env={**os.environ, "XDG_RUNTIME_DIR": runtime},
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        port = read_port(simulator)
        os.makedirs(os.path.join(data, "settings"))
        os.makedirs(os.path.join(data, "geometry"))
        settings = json.loads(settings_text("Light"))
        settings["selected_port"] = port
        with open(os.path.join(data, "settings", "app-state.json"), "w") as f:
            json.dump(settings, f, indent=2)
        for name, text in GEOMETRY.items():
            with open(os.path.join(data, "geometry", name), "w", encoding="utf-8") as f:
                f.write(text)

        env = program_env(root, server.name)
        env["XDG_RUNTIME_DIR"] = runtime
        before, geometry_before = run_until_closed(
            program_path, env, server.name,
            lambda conn, window: record_through_a_full_disk(server, conn, window, data,
                                                            screenshot_path))
    finally:
        simulator.terminate()
        simulator.wait(timeout=TIMEOUT_S)
    resumed = check_files(data, before, geometry_before)
    print(f"{len(before)} points before the disk filled, {resumed} after")


def main(argv):
    if len(argv) != 4:
        raise SystemExit(__doc__)
    status = check_full_disk(argv[1], argv[2], argv[3])
    if status == 0:
        print("ok")
    sys.exit(status)


if __name__ == "__main__":
    main(sys.argv)
