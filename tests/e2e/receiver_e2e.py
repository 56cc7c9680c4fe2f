#!/usr/bin/python3
"""End to end with a receiver: the simulator on a pseudo-terminal, the program
in a private Xvfb server.

  receiver_e2e.py KORVALIN NMEA_SIM SCREENSHOT
      starts the receiver simulator with a private runtime folder, where it
      publishes its port, then the program with the same runtime folder, a fresh
      data folder and that port saved as the selected one (auto-connect is on by
      default). Waits until the health badge in "Судно" turns to "GPS в норме"
      (its green frame and fill on screen, no red), saves a screenshot, closes
      the window as a window manager does and checks that the port is still the
      selected one in the settings file.

The port is saved beforehand because a machine may have serial ports of its own
that come first in the program's list.
"""

import json
import os
import subprocess
import sys
import tempfile
import threading
import time

from Xlib import X, display as xdisplay

from main_window_e2e import (TIMEOUT_S, Xvfb, close_like_a_window_manager, find_window,
                             program_env, settings_text)

OK_BORDER = (34, 197, 94)
OK_FILL = (220, 252, 231)
CRITICAL_BORDER = (239, 68, 68)
# The top of the left pane, where "Судно" and its badge stand (window
# coordinates at content scale 1).
VESSEL_AREA = (0, 60, 340, 240)


def read_port(simulator):
    """The first line the simulator prints: the path of its published port."""
    lines = []
    reader = threading.Thread(target=lambda: lines.append(simulator.stdout.readline()),
                              daemon=True)
    reader.start()
    reader.join(TIMEOUT_S)
    if not lines or not lines[0].strip():
        raise AssertionError("the simulator printed no port")
    return lines[0].strip()


def colour_counts(conn, window, area):
    x, y, width, height = area
    origin = window.translate_coords(conn.screen().root, 0, 0)
    image = conn.screen().root.get_image(-origin.x + x, -origin.y + y, width, height,
                                         X.ZPixmap, 0xFFFFFFFF)
    counts = {}
    data = image.data
    for i in range(0, len(data), 4):
        colour = (data[i + 2], data[i + 1], data[i])
        counts[colour] = counts.get(colour, 0) + 1
    return counts


def wait_for_ok_badge(conn, window):
    deadline = time.monotonic() + TIMEOUT_S
    while True:
        counts = colour_counts(conn, window, VESSEL_AREA)
        border = counts.get(OK_BORDER, 0)
        fill = counts.get(OK_FILL, 0)
        red = counts.get(CRITICAL_BORDER, 0)
        # A rounded frame of about 220 x 33 points: straight edges and inside.
        if border >= 100 and fill >= 1000 and red == 0:
            return
        if time.monotonic() > deadline:
            raise AssertionError(
                f"no 'GPS в норме' badge: green frame {border}, green fill {fill}, red {red}")
        time.sleep(0.2)


def check_receiver(program_path, simulator_path, screenshot):
    with tempfile.TemporaryDirectory() as root, Xvfb() as server:
        runtime = os.path.join(root, "runtime")
        os.makedirs(runtime, mode=0o700)
        simulator = subprocess.Popen([simulator_path], env={**os.environ, "XDG_RUNTIME_DIR": runtime},
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            port = read_port(simulator)

            settings_dir = os.path.join(root, "data", "settings")
            os.makedirs(settings_dir)
            settings = json.loads(settings_text("Light"))
            settings["selected_port"] = port
            with open(os.path.join(settings_dir, "app-state.json"), "w") as f:
                json.dump(settings, f, indent=2)

            env = program_env(root, server.name)
            env["XDG_RUNTIME_DIR"] = runtime
            program = subprocess.Popen([program_path], env=env, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True)
            try:
                conn = xdisplay.Display(server.name)
                window = conn.create_resource_object("window", find_window(server.name, program))
                wait_for_ok_badge(conn, window)
                subprocess.run(["import", "-window", "root", screenshot], check=True,
                               env={**os.environ, "DISPLAY": server.name})
                close_like_a_window_manager(conn, window)
                _, stderr = program.communicate(timeout=TIMEOUT_S)
            finally:
                if program.poll() is None:
                    program.kill()
                    program.wait()
            assert program.returncode == 0, f"exit status {program.returncode}: {stderr}"
        finally:
            simulator.terminate()
            simulator.wait(timeout=TIMEOUT_S)

        with open(os.path.join(settings_dir, "app-state.json")) as f:
            state = json.load(f)
        assert state["selected_port"] == port, state["selected_port"]
        assert state["auto_connect_enabled"] is True, state["auto_connect_enabled"]


def main(argv):
    if len(argv) != 4:
        raise SystemExit(__doc__)
    check_receiver(argv[1], argv[2], argv[3])
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
