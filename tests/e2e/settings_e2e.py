#!/usr/bin/python3
"""End to end: the settings window with the real pointer.

  settings_e2e.py KORVALIN SCREENSHOT
      starts the program, clicks "Настройки" in the top bar and, in the window
      that opens, ticks the autostart box: the XDG autostart entry must appear,
      name the program's executable and pass desktop-file-validate. Unticking
      must remove it. Then the window is scrolled to its end, "Показать
      инструкцию" is opened and the guide is kept in SCREENSHOT.
"""

import json
import os
import subprocess
import sys
import tempfile

from dialog_e2e import xdotool
from e2e_support import (SETTINGS_BUTTON, TOOLBAR_BUTTON_COUNT, click, screenshot, toolbar_buttons,
                         wait_for)
from main_window_e2e import Xvfb, program_env, run_until_closed, settings_text
from receiver_e2e import colour_box, grab

# The settings window opens in the map's lower right part of the 1440 x 900
# main window, right of the vessel in the map's middle, below the warning card
# and left of the zoom buttons: 438 x 628 of its 860 x 720 points (window
# coordinates at scale 1).
SETTINGS_AREA = (938, 228, 438, 628)
# The toolkit's light check mark; the first ticked box is "Автоподключение…",
# and the autostart box is the next box below it (its label may wrap, so the
# rows are not evenly spaced). A box's inside, and the card around it.
CHECK_MARK = (66, 150, 250)
ROW_STEP = 38
BOX_FILL = (248, 250, 252)
MIN_BOX_PX = 15
# The top bar's "Старт трек" fill: the window has been drawn.
START_FILL = (219, 234, 254)
# "Показать инструкцию", the last row once the window is scrolled to its end.
GUIDE_HEADER_ABOVE_BOTTOM = 50
# Wheel bursts of 15 that take the window, its labels wrapped, to its end.
SCROLLS_TO_THE_END = 8
# Cards and the guide's frames are outlined in this colour.
FRAME_BORDER = (218, 226, 237)
# Between a card's left edge (14 from the window's) and the text inside it,
# where only the guide's frames run down (their left edges at 28).
GUIDE_FRAME_STRIP = (SETTINGS_AREA[0] + 20, SETTINGS_AREA[1], 16, SETTINGS_AREA[3])
# More of the strip than the card edges crossing it: a frame's left edge runs
# down most of the window, whatever the height of the guide's last blocks.
GUIDE_EDGE_PIXELS = 300


def first_check_mark(conn, window):
    count, box = colour_box(conn, window, SETTINGS_AREA, CHECK_MARK)
    if count < 10:
        return None
    x0, top = SETTINGS_AREA[0], box[1]
    count, box = colour_box(conn, window, (x0, top, SETTINGS_AREA[2], ROW_STEP // 2), CHECK_MARK)
    return ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)


def next_box_below(conn, window, at):
    """The middle of the next check box below the one at `at`, down its column."""
    top = at[1]
    height = SETTINGS_AREA[1] + SETTINGS_AREA[3] - top
    data = grab(conn, window, (at[0], top, 1, height))
    colours = [(data[4 * y + 2], data[4 * y + 1], data[4 * y]) for y in range(height)]
    y = 0
    while y < height and colours[y] != (255, 255, 255):  # out of this box
        y += 1
    while y < height:
        if colours[y] == BOX_FILL:
            start = y
            while y < height and colours[y] != (255, 255, 255):
                y += 1
            if y - start >= MIN_BOX_PX:
                return (at[0], top + (start + y) // 2)
        y += 1
    raise AssertionError(f"no check box below {at}")


def ticked_at(conn, window, at):
    count, _ = colour_box(conn, window, (at[0] - 10, at[1] - 10, 20, 20), CHECK_MARK)
    return count >= 10


def entry_is_valid(entry, program_path):
    with open(entry, encoding="utf-8") as f:
        text = f.read()
    assert f'Exec="{os.path.realpath(program_path)}"\n' in text, text
    validated = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
    assert validated.returncode == 0, validated.stdout + validated.stderr


def use_the_settings_window(server, conn, window, entry, program_path, screenshot_path):
    start = wait_for("the window was never drawn",
                     lambda: (lambda c, b: b if c >= 500 else None)(
                         *colour_box(conn, window, (0, 0, 1440, 56), START_FILL)))
    buttons = toolbar_buttons(conn, window, start[1] + 4)
    assert len(buttons) == TOOLBAR_BUTTON_COUNT, f"toolbar buttons at {buttons}"
    middle_y = (start[1] + start[3]) // 2
    click(server, window, (buttons[SETTINGS_BUTTON], middle_y))

    auto_connect = wait_for("no settings window with its ticked boxes",
                            lambda: first_check_mark(conn, window))
    autostart = next_box_below(conn, window, auto_connect)
    assert not ticked_at(conn, window, autostart)
    click(server, window, autostart)
    wait_for("no autostart entry was written", lambda: os.path.exists(entry))
    entry_is_valid(entry, program_path)
    wait_for("the autostart box is not ticked", lambda: ticked_at(conn, window, autostart))

    click(server, window, autostart)
    wait_for("the autostart entry was not removed", lambda: not os.path.exists(entry))

    # To the end of the window's content, then the guide's header.
    x, y, width, height = SETTINGS_AREA
    for _ in range(SCROLLS_TO_THE_END):
        xdotool(server, "mousemove", "--window", str(window.id), str(x + width // 2),
                str(y + height // 2), "click", "--repeat", "15", "5")
    closed, _ = colour_box(conn, window, GUIDE_FRAME_STRIP, FRAME_BORDER)
    click(server, window, (x + width // 2, y + height - GUIDE_HEADER_ABOVE_BOTTOM))
    for _ in range(3):
        xdotool(server, "click", "--repeat", "15", "5")
    wait_for("the guide did not open",
             lambda: colour_box(conn, window, GUIDE_FRAME_STRIP, FRAME_BORDER)[0]
             > closed + GUIDE_EDGE_PIXELS)
    screenshot(server, screenshot_path)


def main(argv):
    if len(argv) != 3:
        raise SystemExit(__doc__)
    program_path, screenshot_path = argv[1], argv[2]
    with tempfile.TemporaryDirectory() as root, Xvfb() as server:
        os.makedirs(os.path.join(root, "data", "settings"))
        with open(os.path.join(root, "data", "settings", "app-state.json"), "w") as f:
            f.write(settings_text("Light"))
        env = program_env(root, server.name)
        entry = os.path.join(env["XDG_CONFIG_HOME"], "autostart", "korvalin.desktop")
        run_until_closed(program_path, env, server.name,
                         lambda conn, window: use_the_settings_window(
                             server, conn, window, entry, program_path, screenshot_path))
        with open(os.path.join(root, "data", "settings", "app-state.json"),
                  encoding="utf-8") as f:
            assert json.load(f)["autostart_enabled"] is False
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
