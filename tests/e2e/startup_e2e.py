#!/usr/bin/python3
"""The start of the real program, as the operator sees it.

  startup_e2e.py long-migration KORVALIN SCREENSHOT
      a legacy folder of many track files: the window opens and shows the
      progress of the migration before it is done; closed then, the program
      ends without starting the application and the next start completes the
      migration, whose files are in that day's backup.
  startup_e2e.py backup-failure KORVALIN SCREENSHOT
      a named pipe in the data folder fails the backup: the window opens all
      the same; the failure is on standard error at the first start of the day
      only, and recorded beside the date of the last good backup.
  startup_e2e.py start-failure KORVALIN SCREENSHOT
      a data folder that cannot be made: the failure is on standard error and in
      a message box, and no window of the program opens.
"""

import glob
import json
import os
import subprocess
import sys
import tempfile
import time

from Xlib import display as xdisplay

from dialog_e2e import xdotool
from e2e_support import screenshot, wait_for
from main_window_e2e import (TIMEOUT_S, Xvfb, close_like_a_window_manager, find_window, pixel,
                             program_env, wait_for_areas)

# The start-up screen's fill, light theme, anywhere away from its text.
START_SCREEN_FILL = (245, 247, 250)
START_SCREEN_PROBE = (20, 20)
# Enough files that their copy, each flushed to the device, lasts seconds.
LEGACY_TRACKS = 30000
# The migration and the backup of LEGACY_TRACKS files under the sanitizers.
LONG_WORK_S = 600
FAILURE_TITLE = "Korvalin не запускается"
DATA_FOLDER_FAILURE = "создание каталога данных приложения: "


def make_legacy_tracks(root):
    folder = os.path.join(root, "share", "kestrova", "tracks")
    os.makedirs(folder)
    for number in range(1, LEGACY_TRACKS + 1):
        with open(os.path.join(folder, f"track-{number:05}.ndjson"), "w") as f:
            f.write('{"at":"2025-08-01T10:00:00Z","lat":56.3,"lon":43.9}\n')


def start(program_path, env):
    return subprocess.Popen([program_path], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)


def finish(program):
    try:
        _, stderr = program.communicate(timeout=TIMEOUT_S)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
    return stderr


def wait_for_start_screen(conn, window):
    wait_for("no start-up screen",
             lambda: pixel(conn, window, *START_SCREEN_PROBE) == START_SCREEN_FILL)


def check_long_migration(program_path, screenshot_path):
    with tempfile.TemporaryDirectory() as root, Xvfb() as server:
        make_legacy_tracks(root)
        env = program_env(root, server.name)
        data = env["KORVALIN_DATA_DIR"]
        marker = os.path.join(data, ".migrated_from_legacy")
        conn = xdisplay.Display(server.name)

        # Closed while the migration runs.
        program = start(program_path, env)
        window = conn.create_resource_object("window", find_window(server.name, program))
        wait_for_start_screen(conn, window)
        # The marker is written when the migration ends: seen missing after the
        # screen, the screen came first.
        assert not os.path.exists(marker), "the window waited for the migration"
        screenshot(server, screenshot_path)
        close_like_a_window_manager(conn, window)
        stderr = finish(program)
        assert program.returncode == 0, f"exit status {program.returncode}: {stderr}"
        assert not os.path.exists(marker), "a stopped migration was taken as done"
        assert not os.path.exists(os.path.join(data, "settings", "app-state.json")), \
            "the application started although the window was closed"

        # Left to finish.
        program = start(program_path, env)
        window = conn.create_resource_object("window", find_window(server.name, program))
        deadline = time.monotonic() + LONG_WORK_S
        while pixel(conn, window, 5, 5) != (248, 250, 252):
            assert program.poll() is None, f"exit status {program.returncode}"
            assert time.monotonic() < deadline, "the start's copy work did not end"
            time.sleep(0.5)
        wait_for_areas(conn, window, dark=False)
        close_like_a_window_manager(conn, window)
        stderr = finish(program)
        assert program.returncode == 0, f"exit status {program.returncode}: {stderr}"
        assert os.path.exists(marker)
        migrated = glob.glob(os.path.join(data, "tracks", "track-*.ndjson"))
        assert len(migrated) == LEGACY_TRACKS, len(migrated)
        backed_up = glob.glob(os.path.join(data, "backups", "backup-*", "tracks",
                                           "track-*.ndjson"))
        assert len(backed_up) == LEGACY_TRACKS, f"{len(backed_up)} tracks in the backup"


def check_backup_failure(program_path, screenshot_path):
    with tempfile.TemporaryDirectory() as root, Xvfb() as server:
        env = program_env(root, server.name)
        data = env["KORVALIN_DATA_DIR"]
        pipe = os.path.join(data, "settings", "pipe.json")
        os.makedirs(os.path.dirname(pipe))
        os.mkfifo(pipe)
        conn = xdisplay.Display(server.name)
        for start_of_day in (True, False):
            program = start(program_path, env)
            window = conn.create_resource_object("window", find_window(server.name, program))
            wait_for_areas(conn, window, dark=False)
            if start_of_day:
                screenshot(server, screenshot_path)
            close_like_a_window_manager(conn, window)
            stderr = finish(program)
            assert program.returncode == 0, f"exit status {program.returncode}: {stderr}"
            tried = "Korvalin backup error: " in stderr
            assert tried == start_of_day, stderr
            if start_of_day:
                assert pipe in stderr, stderr
            with open(os.path.join(data, "backups", "last-backup.json")) as f:
                state = json.load(f)
            assert "last_failed_date" in state and pipe in state["last_failure"], state
            assert "last_backup_date" not in state, state


def check_start_failure(program_path, screenshot_path):
    with tempfile.TemporaryDirectory() as root, Xvfb() as server:
        blocker = os.path.join(root, "blocker")
        with open(blocker, "w") as f:
            f.write("a file, not a folder")
        env = program_env(root, server.name)
        env["KORVALIN_DATA_DIR"] = os.path.join(blocker, "data")
        program = start(program_path, env)
        try:
            found = lambda: xdotool(server, "search", "--onlyvisible", "--name",
                                    f"^{FAILURE_TITLE}$").stdout.split()
            box = int(wait_for("no message box", found)[0])
            screenshot(server, screenshot_path)
            own = xdotool(server, "search", "--onlyvisible", "--name", "^Korvalin$")
            assert own.stdout.split() == [], "the program's window opened"
            # Without a window manager the keyboard follows the pointer.
            xdotool(server, "mousemove", "--window", str(box), "20", "20")
            xdotool(server, "windowfocus", "--sync", str(box))
            xdotool(server, "key", "Return")
        finally:
            stderr = finish(program)
        assert program.returncode not in (0, None), f"exit status {program.returncode}"
        assert stderr.startswith(DATA_FOLDER_FAILURE), stderr


def main(argv):
    checks = {"long-migration": check_long_migration, "backup-failure": check_backup_failure,
              "start-failure": check_start_failure}
    if len(argv) != 4 or argv[1] not in checks:
        raise SystemExit(__doc__)
    checks[argv[1]](argv[2], argv[3])
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
