"""What the operator-driven end-to-end tests share: waiting for the screen or
the files to show something, clicking and screenshots."""

import contextlib
import json
import os
import subprocess
import time

from dialog_e2e import xdotool
from main_window_e2e import TIMEOUT_S, program_env, settings_text
from receiver_e2e import grab, read_port

# The top bar (window coordinates at content scale 1) and its buttons' fill by
# theme.
TOP_BAR = (0, 0, 1440, 56)
TOOLBAR_FILL = {"Light": (236, 242, 250), "Dark": (34, 44, 62)}
# Toolbar buttons along the bar, left to right.
ADD_DXF_BUTTON, CURSOR_BUTTON, HISTORY_BUTTON, SETTINGS_BUTTON, EXPORT_BUTTON, JOURNAL_BUTTON = range(6)
TOOLBAR_BUTTON_COUNT = 6
# A row across the toolbar buttons above their labels, which cut the fill.
TOOLBAR_FILL_ROW = 14


def wait_for(what, probe):
    """probe()'s first true result; fails with `what` after TIMEOUT_S."""
    deadline = time.monotonic() + TIMEOUT_S
    while True:
        found = probe()
        if found:
            return found
        if time.monotonic() > deadline:
            raise AssertionError(what)
        time.sleep(0.2)


def click(server, window, at, button="1"):
    """The real pointer to `at` (window coordinates) and a click; then a moment
    for the frames to take it."""
    xdotool(server, "mousemove", "--window", str(window.id), str(at[0]), str(at[1]),
            "click", button)
    time.sleep(0.5)


def screenshot(server, path):
    subprocess.run(["import", "-window", "root", path], check=True,
                   env={**os.environ, "DISPLAY": server.name})


def toolbar_buttons(conn, window, y, theme="Light"):
    """Middles of the runs of toolbar fill along row y, left to right."""
    width = window.get_geometry().width
    fill = TOOLBAR_FILL[theme]
    data = grab(conn, window, (0, y, width, 1))
    runs, start = [], None
    for x in range(width + 1):
        inside = x < width and (data[4 * x + 2], data[4 * x + 1], data[4 * x]) == fill
        if inside and start is None:
            start = x
        elif not inside and start is not None:
            if x - start >= 40:
                runs.append((start + x) // 2)
            start = None
    return runs


@contextlib.contextmanager
def simulator_selected(root, server, simulator_path, args, theme="Light"):
    """The simulator started with `args` on a pseudo-terminal published in a
    runtime folder of `root`, and the program's environment and data folder
    with its port selected and the given theme: yields (env, data). The
    simulator ends with the block."""
    runtime = os.path.join(root, "runtime")
    os.makedirs(runtime, mode=0o700)
    simulator = subprocess.Popen(
        [simulator_path, *args], env={**os.environ, "XDG_RUNTIME_DIR": runtime},
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        port = read_port(simulator)
        data = os.path.join(root, "data")
        os.makedirs(os.path.join(data, "settings"))
        settings = json.loads(settings_text(theme))
        settings["selected_port"] = port
        with open(os.path.join(data, "settings", "app-state.json"), "w") as f:
            json.dump(settings, f, indent=2)
        env = program_env(root, server.name)
        env["XDG_RUNTIME_DIR"] = runtime
        yield env, data
    finally:
        simulator.terminate()
        simulator.wait(timeout=TIMEOUT_S)
