#!/usr/bin/python3
"""End to end: receiver trouble stays on the card until the operator has seen it.

  jamming_e2e.py KORVALIN NMEA_SIM SCREENSHOT
      starts the simulator with one fix 2.8 km off and, later, 25 s of silence,
      and the program with its port selected. The incident band (red text in the
      vessel card) appears at the jump and is still there a minute later; during
      the silence the map shows the dead-reckoning estimate (grey) and loses it
      once fixes return; the journal folder holds the jump. The top bar's
      "Помехи" opens "Журнал помех", where a row's "Показать на карте"
      marks the last trusted position on the map until the window is closed
      again. Then "Принято" is clicked with the real pointer until the band is
      gone (screenshot before the clicks).
"""

import glob
import json
import os
import sys
import tempfile
import time

from e2e_support import (JOURNAL_BUTTON, TOOLBAR_BUTTON_COUNT, TOOLBAR_FILL_ROW, click,
                         screenshot, simulator_selected, toolbar_buttons, wait_for)
from main_window_e2e import Xvfb, run_until_closed
from receiver_e2e import MAP_AREA, colour_box, wait_for_ok_badge

JUMP_AFTER_S = 6
SILENT_AFTER_S = 20
SILENT_FOR_S = 25
BAND_KEPT_S = 60
# The vessel card and what follows it in the control panel.
PANEL = (0, 60, 330, 700)
BAND_TEXT = (200, 30, 30)  # the light theme's error colour
ESTIMATE = (100, 116, 139)
# "Принято" sits under the band's text, at its left edge; a journal row's
# "Показать на карте" likewise under the row's text.
BUTTON_BELOW_TEXT = (45, 30)
SHOW_BELOW_ROW = (60, 18)
INCIDENT_MARKER = (185, 28, 28)


def band(conn, window):
    count, box = colour_box(conn, window, PANEL, BAND_TEXT)
    return box if count >= 30 else None


def estimate_pixels(conn, window):
    return colour_box(conn, window, MAP_AREA, ESTIMATE)[0]


def unseen_rows(conn, window):
    """The journal window's unseen rows, in the error colour on the map's side."""
    count, box = colour_box(conn, window, MAP_AREA, BAND_TEXT)
    return box if count >= 30 else None


def marker_pixels(conn, window):
    return colour_box(conn, window, MAP_AREA, INCIDENT_MARKER)[0]


def use_the_journal_window(server, conn, window, screenshot_path):
    buttons = toolbar_buttons(conn, window, TOOLBAR_FILL_ROW)
    assert len(buttons) == TOOLBAR_BUTTON_COUNT, f"toolbar buttons at {buttons}"
    journal_button = (buttons[JOURNAL_BUTTON], TOOLBAR_FILL_ROW + 10)
    click(server, window, journal_button)
    row = wait_for("no unseen incident in 'Журнал помех'", lambda: unseen_rows(conn, window))
    assert marker_pixels(conn, window) == 0, "a mark on the map before 'Показать на карте'"
    click(server, window, (row[0] + SHOW_BELOW_ROW[0], row[3] + SHOW_BELOW_ROW[1]))
    wait_for("no mark on the map after 'Показать на карте'",
             lambda: marker_pixels(conn, window) >= 20)
    screenshot(server, screenshot_path.replace(".png", "-journal.png"))
    click(server, window, journal_button)
    wait_for("the mark stayed after the journal was closed",
             lambda: marker_pixels(conn, window) == 0)


def journal_kinds(data):
    kinds = []
    for path in glob.glob(os.path.join(data, "journal", "*.ndjson")):
        with open(path, encoding="utf-8") as f:
            kinds += [json.loads(line).get("kind") for line in f if line.strip()]
    return kinds


def watch(server, conn, window, data, screenshot_path):
    wait_for_ok_badge(conn, window)
    started = time.monotonic()
    wait_for("no incident band after the jump", lambda: band(conn, window))
    wait_for("the jump is not in the journal", lambda: "jump" in journal_kinds(data))
    wait_for("no estimate on the map during the silence",
             lambda: estimate_pixels(conn, window) >= 50)
    wait_for("the estimate stayed after the fixes returned",
             lambda: estimate_pixels(conn, window) < 10)
    time.sleep(max(0.0, BAND_KEPT_S - (time.monotonic() - started)))
    box = band(conn, window)
    assert box, f"the band went away within {BAND_KEPT_S} s without 'Принято'"
    screenshot(server, screenshot_path)
    use_the_journal_window(server, conn, window, screenshot_path)
    for _ in range(3):  # the jump and the silence may be incidents of their own
        click(server, window, (box[0] + BUTTON_BELOW_TEXT[0], box[3] + BUTTON_BELOW_TEXT[1]))
        time.sleep(1.0)
        box = band(conn, window)
        if not box:
            break
    assert not box, "the band stayed after 'Принято'"


def check_jamming(program_path, simulator_path, screenshot_path):
    args = ["--jump-after", str(JUMP_AFTER_S), "--jump-m", "2800",
            "--silent-after", str(SILENT_AFTER_S), "--silent-for", str(SILENT_FOR_S)]
    with tempfile.TemporaryDirectory() as root, Xvfb() as server:
        with simulator_selected(root, server, simulator_path, args) as (env, data):
            run_until_closed(program_path, env, server.name,
                             lambda conn, window: watch(server, conn, window, data,
                                                        screenshot_path))
        print(f"journal: {journal_kinds(data)}")


def main(argv):
    if len(argv) != 4:
        raise SystemExit(__doc__)
    check_jamming(argv[1], argv[2], argv[3])
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
