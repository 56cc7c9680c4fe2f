#!/usr/bin/python3
"""One close request always ends the program.

  close_e2e.py KORVALIN [STARTS]
      starts the program STARTS times (10 unless given) in a private Xvfb
      server and closes each window once, as a window manager does, at a
      different moment: while it is still starting, as soon as its first frame
      is painted, and a little later. Every start must end with status 0 after
      its closing save, without a second request. Timing is varied, never
      asserted: a program that misses the request would wait forever.
"""

import json
import os
import subprocess
import sys
import tempfile
import time

from Xlib import display as xdisplay

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_window_e2e import (Xvfb, close_like_a_window_manager, find_window, program_env,
                             settings_text, wait_for_areas)

# Far longer than a closing save takes; only a missed request gets near it.
EXIT_WAIT_S = 15
DEFAULT_STARTS = 10


def before_close(attempt, conn, window):
    """Where this start stands when the request is sent."""
    moment = attempt % 3
    if moment == 0:
        return "while starting"
    wait_for_areas(conn, window, dark=False)
    if moment == 1:
        return "at the first painted frame"
    time.sleep(0.05 * (attempt % 7))
    return "a little later"


def one_start(program_path, server, conn, root, attempt):
    settings = os.path.join(root, "data", "settings", "app-state.json")
    os.makedirs(os.path.dirname(settings), exist_ok=True)
    with open(settings, "w") as f:
        f.write(settings_text("Light"))
    env = program_env(root, server.name)
    program = subprocess.Popen([program_path], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    try:
        window = conn.create_resource_object("window", find_window(server.name, program))
        moment = before_close(attempt, conn, window)
        close_like_a_window_manager(conn, window)
        try:
            _, stderr = program.communicate(timeout=EXIT_WAIT_S)
        except subprocess.TimeoutExpired:
            return f"start {attempt} ({moment}): still running after one close request"
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
    if program.returncode != 0:
        return f"start {attempt} ({moment}): exit status {program.returncode}: {stderr}"
    # The settings file was written with the members only save_all adds.
    with open(settings) as f:
        if "vessel_model" not in json.load(f):
            return f"start {attempt} ({moment}): the closing save is missing"
    return None


def main(argv):
    if len(argv) not in (2, 3):
        raise SystemExit(__doc__)
    starts = int(argv[2]) if len(argv) == 3 else DEFAULT_STARTS
    failures = []
    with tempfile.TemporaryDirectory() as root, Xvfb() as server:
        # Held open throughout: Xvfb resets itself when its last client leaves.
        conn = xdisplay.Display(server.name)
        for attempt in range(starts):
            failure = one_start(argv[1], server, conn, root, attempt)
            if failure:
                failures.append(failure)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        raise SystemExit(f"{len(failures)} of {starts} close requests were missed")
    print(f"ok: {starts} starts, each ended by one close request")


if __name__ == "__main__":
    main(sys.argv)
