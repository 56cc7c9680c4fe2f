#!/usr/bin/python3
"""Start-up to the first frame with a large amount of data, as the operator
sees it: the real program in a private Xvfb server, timed from its start to
its window's first drawn frame and to the main screen.

  bench/startup/startup_data.py KORVALIN [legacy-files|data-folder] [runs] [first-frame]

legacy-files: a legacy folder ($XDG_DATA_HOME/kestrova/tracks) of 100 000
small track files, migrated into an empty data folder at each run.
data-folder: a data folder of 1 GB of track files (200 files of 5 MB) with no
backup yet, so that each run makes the daily backup.
Without a scenario both are run. With first-frame the window is closed as soon
as it has drawn a frame, which stops the copies of a program that draws
before they end (the main screen then goes unmeasured). The disk cache is warm after the fixture is
written; the copies are flushed to the device, as at every start.
Needs Xvfb and python3-xlib (scripts/setup installs both); run it with the
system python: /usr/bin/python3 bench/startup/startup_data.py build/korvalin
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from Xlib import X, display as xdisplay

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
from main_window_e2e import Xvfb, close_like_a_window_manager, program_env  # noqa: E402

LEGACY_FILES = 100_000
DATA_FILES = 200
DATA_FILE_BYTES = 5_000_000
# A fix line as the recorder writes it.
TRACK_LINE = b'{"at":"2026-05-13T10:00:00.000Z","lat":56.2965,"lon":43.9361,"speed_knots":5.2}\n'
# Top bar fill of the main screen, light theme, and the start-up screen's fill.
MAIN_SCREEN = (248, 250, 252)
START_SCREEN = (245, 247, 250)
PROBE = (5, 5)
POLL_S = 0.01
GIVE_UP_S = 1800


def legacy_fixture(root):
    folder = os.path.join(root, "share", "kestrova", "tracks")
    os.makedirs(folder)
    for number in range(1, LEGACY_FILES + 1):
        with open(os.path.join(folder, f"track-{number:06}.ndjson"), "wb") as f:
            f.write(TRACK_LINE)


def data_fixture(root):
    folder = os.path.join(root, "data", "tracks")
    os.makedirs(folder)
    block = TRACK_LINE * (DATA_FILE_BYTES // len(TRACK_LINE))
    for number in range(1, DATA_FILES + 1):
        with open(os.path.join(folder, f"track-{number:05}.ndjson"), "wb") as f:
            f.write(block)


def reset(root, scenario):
    """Each run does the work again: a fresh data folder, or no backup yet."""
    if scenario == "legacy-files":
        shutil.rmtree(os.path.join(root, "data"), ignore_errors=True)
    else:
        shutil.rmtree(os.path.join(root, "data", "backups"), ignore_errors=True)
    shutil.rmtree(os.path.join(root, "config"), ignore_errors=True)
    os.sync()


def korvalin_window(conn):
    for child in conn.screen().root.query_tree().children:
        attributes = child.get_attributes()
        if attributes.map_state == X.IsViewable and child.get_wm_name() == "Korvalin":
            return child
    return None


def probe(conn, window):
    origin = window.translate_coords(conn.screen().root, 0, 0)
    image = conn.screen().root.get_image(-origin.x + PROBE[0], -origin.y + PROBE[1], 1, 1,
                                         X.ZPixmap, 0xFFFFFFFF)
    blue, green, red = image.data[0], image.data[1], image.data[2]
    return (red, green, blue)


def run_once(program_path, root, server, first_frame_only):
    """Seconds from the start to the window, its first frame and the main screen."""
    env = program_env(root, server.name)
    conn = xdisplay.Display(server.name)
    started = time.monotonic()
    program = subprocess.Popen([program_path], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    marks = {}
    window = None
    try:
        while "main screen" not in marks and not (first_frame_only and "first frame" in marks):
            now = time.monotonic() - started
            if program.poll() is not None or now > GIVE_UP_S:
                raise SystemExit(f"the program ended or hung: {program.returncode}")
            if window is None:
                window = korvalin_window(conn)
                if window is not None:
                    marks["window"] = now
            if window is not None:
                seen = probe(conn, window)
                if seen in (START_SCREEN, MAIN_SCREEN):
                    marks.setdefault("first frame", now)
                if seen == MAIN_SCREEN:
                    marks["main screen"] = now
            time.sleep(POLL_S)
        close_like_a_window_manager(conn, window)
        program.wait(timeout=GIVE_UP_S)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
    return marks


def main(argv):
    if len(argv) < 2:
        raise SystemExit(__doc__)
    program_path = os.path.abspath(argv[1])
    scenarios = [argv[2]] if len(argv) > 2 else ["legacy-files", "data-folder"]
    runs = int(argv[3]) if len(argv) > 3 else 1
    first_frame_only = argv[4:] == ["first-frame"]
    for scenario in scenarios:
        with tempfile.TemporaryDirectory() as root, Xvfb() as server:
            (legacy_fixture if scenario == "legacy-files" else data_fixture)(root)
            for run in range(1, runs + 1):
                reset(root, scenario)
                marks = run_once(program_path, root, server, first_frame_only)
                print(f"{scenario} run {run}: " +
                      ", ".join(f"{name} {seconds:.2f} s" for name, seconds in marks.items()),
                      flush=True)


if __name__ == "__main__":
    main(sys.argv)
