"""What the operator-driven end-to-end tests share: waiting for the screen or
the files to show something, clicking and screenshots."""

import os
import subprocess
import time

from dialog_e2e import xdotool
from main_window_e2e import TIMEOUT_S
from receiver_e2e import grab

# The top bar (window coordinates at content scale 1) and its buttons' fill in
# the light theme.
TOP_BAR = (0, 0, 1440, 56)
TOOLBAR_FILL = (236, 242, 250)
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


def toolbar_buttons(conn, window, y):
    """Middles of the runs of toolbar fill along row y, left to right."""
    data = grab(conn, window, (0, y, TOP_BAR[2], 1))
    runs, start = [], None
    for x in range(TOP_BAR[2] + 1):
        inside = x < TOP_BAR[2] and (data[4 * x + 2], data[4 * x + 1], data[4 * x]) == TOOLBAR_FILL
        if inside and start is None:
            start = x
        elif not inside and start is not None:
            if x - start >= 40:
                runs.append((start + x) // 2)
            start = None
    return runs
