#!/usr/bin/python3
"""One program per data folder, driven as an operator would.

  instance_e2e.py KORVALIN SCREENSHOT

Starts the program on a fresh data folder and waits until it is idle. A second
start on the same folder must show the message box "Korvalin уже запущен",
write the same text to standard error, end with a non-zero status once the
operator presses Enter, and leave every byte and time in the folder as it was.
Then the first program is killed with SIGKILL: its lock goes with it, and the
next start opens its window and closes normally.
"""

import hashlib
import os
import subprocess
import sys
import tempfile
import time

from Xlib import display as xdisplay

from dialog_e2e import xdotool
from e2e_support import screenshot, wait_for
from main_window_e2e import (TIMEOUT_S, Xvfb, find_window, program_env, run_until_closed,
                             wait_for_areas)

MESSAGE_TITLE = "Korvalin уже запущен"
MESSAGE_START = "Korvalin уже запущен с этой папкой данных:"
# Autosaves come every 2 s and skip unchanged bytes: this long without a change is idle.
IDLE_S = 3


def snapshot(folder):
    """Every entry under `folder`: kind, size, modification time and bytes' digest."""
    seen = {}
    for parent, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(parent, name)
            info = os.lstat(path)
            digest = None
            if name in files:
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            seen[os.path.relpath(path, folder)] = (info.st_mode, info.st_size, info.st_mtime_ns,
                                                   digest)
    seen["."] = os.lstat(folder).st_mtime_ns
    return seen


def idle_snapshot(folder):
    previous = snapshot(folder)
    deadline = time.monotonic() + TIMEOUT_S
    while time.monotonic() < deadline:
        time.sleep(IDLE_S)
        current = snapshot(folder)
        if current == previous:
            return current
        previous = current
    raise AssertionError("the first program kept changing its data folder")


def message_boxes(server):
    found = xdotool(server, "search", "--onlyvisible", "--name", f"^{MESSAGE_TITLE}$")
    return [int(w) for w in found.stdout.split()]


def check_second_start(program_path, screenshot_path):
    with tempfile.TemporaryDirectory() as root, Xvfb() as server:
        env = program_env(root, server.name)
        data = env["KORVALIN_DATA_DIR"]
        first = subprocess.Popen([program_path], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            conn = xdisplay.Display(server.name)
            window = conn.create_resource_object("window", find_window(server.name, first))
            wait_for_areas(conn, window, dark=False)
            before = idle_snapshot(data)

            second = subprocess.Popen([program_path], env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, text=True)
            try:
                box = wait_for("no message box from the second start",
                               lambda: message_boxes(server))[0]
                screenshot(server, screenshot_path)
                # Without a window manager the keyboard follows the pointer.
                xdotool(server, "mousemove", "--window", str(box), "20", "20")
                xdotool(server, "windowfocus", "--sync", str(box))
                xdotool(server, "key", "Return")
                _, stderr = second.communicate(timeout=TIMEOUT_S)
            finally:
                if second.poll() is None:
                    second.kill()
                    second.wait()
            assert second.returncode not in (0, None), f"second start: {second.returncode}"
            assert stderr.startswith(MESSAGE_START) and data in stderr, stderr
            assert snapshot(data) == before, "the second start changed the data folder"
            assert first.poll() is None, "the first program ended"
        finally:
            first.kill()  # SIGKILL: nothing of the program runs after it
            first.wait()

        run_until_closed(program_path, env, server.name,
                         lambda conn, window: wait_for_areas(conn, window, dark=False))


def main(argv):
    if len(argv) != 3:
        raise SystemExit(__doc__)
    check_second_start(argv[1], argv[2])
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
