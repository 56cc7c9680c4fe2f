#!/usr/bin/python3
"""End to end with the real file dialog: the display goes on while it is open.

  dialog_e2e.py KORVALIN NMEA_SIM SCREENSHOT

      starts the receiver simulator, which falls silent after a few seconds,
      and the program connected to it (as receiver_e2e.py does). Once the badge
      says "GPS в норме", clicks "Добавить DXF": zenity's file dialog opens and
      stays open, moved off the map's top-left corner. While it is open the
      receiver falls silent, and the map's warning card must appear (the frame
      loop drains, judges and repaints); the screenshot shows both. Then a DXF
      file's path is typed into the dialog (Ctrl+L, the path, Return): the
      drawing is added in the frame the answer arrives, which the settings
      file shows at once and still after the window is closed.
"""

import json
import os
import subprocess
import sys
import tempfile
import time

from Xlib import display as xdisplay

from main_window_e2e import (TIMEOUT_S, Xvfb, close_like_a_window_manager, find_window,
                             program_env, settings_text)
from receiver_e2e import colour_counts, read_port, wait_for_ok_badge

SILENT_AFTER_S = 12
CHART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "dxf",
                     "polyline_smooth.dxf")
DIALOG_TITLE = "Добавить DXF"
# The toolbar button, right of the program's name in the top bar (window
# coordinates at content scale 1).
ADD_DXF_BUTTON = (205, 30)
# Where the dialog is moved: over the map's lower right part, clear of the
# warning card in the map's top-left corner.
DIALOG_AT = (760, 420)
# The map's top-left corner, where the warning card stands: amber for a
# warning, dark red for a critical verdict.
CARD_AREA = (340, 60, 620, 220)
CARD_FILLS = ((255, 251, 235), (127, 29, 29))


def xdotool(server, *args):
    return subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": server.name},
                          capture_output=True, text=True, check=False)


def dialog_windows(server):
    found = xdotool(server, "search", "--onlyvisible", "--name", f"^{DIALOG_TITLE}$")
    return [int(w) for w in found.stdout.split()]


def wait_for_dialog(server):
    deadline = time.monotonic() + TIMEOUT_S
    while True:
        windows = dialog_windows(server)
        if windows:
            return windows[0]
        if time.monotonic() > deadline:
            raise AssertionError("no file dialog appeared")
        time.sleep(0.2)


def wait_for_warning_card(conn, window, server):
    deadline = time.monotonic() + TIMEOUT_S + SILENT_AFTER_S
    while True:
        counts = colour_counts(conn, window, CARD_AREA)
        fill = max(counts.get(colour, 0) for colour in CARD_FILLS)
        if fill >= 5000:
            return
        if not dialog_windows(server):
            raise AssertionError("the file dialog closed before the warning appeared")
        if time.monotonic() > deadline:
            raise AssertionError(f"no warning card on the map while the dialog is open: {fill}")
        time.sleep(0.3)


def saved_layers(settings_file):
    try:
        with open(settings_file) as f:
            return json.load(f).get("dxf_layers")
    except (OSError, ValueError):
        return None


def wait_for_layer(settings_file, chart):
    deadline = time.monotonic() + TIMEOUT_S
    while True:
        layers = saved_layers(settings_file)
        if layers == [{"path": chart, "visible": True}]:
            return
        if time.monotonic() > deadline:
            raise AssertionError(f"the chosen drawing was not added: {layers}")
        time.sleep(0.2)


def check_dialog(program_path, simulator_path, screenshot):
    chart = os.path.realpath(CHART)
    with tempfile.TemporaryDirectory() as root, Xvfb() as server:
        runtime = os.path.join(root, "runtime")
        os.makedirs(runtime, mode=0o700)
        simulator = subprocess.Popen(
            [simulator_path, "--silent-after", str(SILENT_AFTER_S), "--silent-for", "3600"],
            env={**os.environ, "XDG_RUNTIME_DIR": runtime}, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, text=True)
        try:
            port = read_port(simulator)
            settings_dir = os.path.join(root, "data", "settings")
            os.makedirs(settings_dir)
            settings_file = os.path.join(settings_dir, "app-state.json")
            settings = json.loads(settings_text("Light"))
            settings["selected_port"] = port
            with open(settings_file, "w") as f:
                json.dump(settings, f, indent=2)

            env = program_env(root, server.name)
            env["XDG_RUNTIME_DIR"] = runtime
            program = subprocess.Popen([program_path], env=env, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True)
            try:
                conn = xdisplay.Display(server.name)
                window_id = find_window(server.name, program)
                window = conn.create_resource_object("window", window_id)
                wait_for_ok_badge(conn, window)

                xdotool(server, "mousemove", "--window", str(window_id), *map(str, ADD_DXF_BUTTON),
                        "click", "1")
                dialog = wait_for_dialog(server)
                xdotool(server, "windowmove", str(dialog), *map(str, DIALOG_AT))
                wait_for_warning_card(conn, window, server)
                assert dialog_windows(server), "the file dialog is no longer open"
                subprocess.run(["import", "-window", "root", screenshot], check=True,
                               env={**os.environ, "DISPLAY": server.name})
                assert saved_layers(settings_file) in (None, []), saved_layers(settings_file)

                # The pointer over the dialog: without a window manager the
                # keyboard follows it.
                xdotool(server, "mousemove", str(DIALOG_AT[0] + 200), str(DIALOG_AT[1] + 100))
                xdotool(server, "windowfocus", "--sync", str(dialog))
                xdotool(server, "key", "--clearmodifiers", "ctrl+l")
                time.sleep(0.5)
                xdotool(server, "type", "--delay", "30", chart)
                time.sleep(0.5)
                xdotool(server, "key", "Return")
                wait_for_layer(settings_file, chart)
                assert not dialog_windows(server), "the file dialog is still open"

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

        layers = saved_layers(settings_file)
        assert layers == [{"path": chart, "visible": True}], layers


def main(argv):
    if len(argv) != 4:
        raise SystemExit(__doc__)
    check_dialog(argv[1], argv[2], argv[3])
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
