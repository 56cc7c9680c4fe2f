#!/usr/bin/python3
"""End to end: a dense chart in the real window, moved with the real pointer.

  chart_picture_e2e.py KORVALIN SCREENSHOT {Light|Dark} WIDTHxHEIGHT
      writes a chart of 200 000 short LINEs (some 17 MB) in UTM zone 38N metres
      around the map's start, in one colour, inside a frame of another colour,
      and starts the program on a screen of that size with the chart in its
      settings, the given theme and the map free to pan. Once the frame is on
      the map (the program fits the view to the chart), the map is dragged with
      the real pointer: the frame must follow the pointer to the pixel, and the
      chart's lines must be drawn about it. Then the screenshot; after closing,
      the settings still list the chart.
  chart_picture_e2e.py KORVALIN_EXE SCREENSHOT {Light|Dark} WIDTHxHEIGHT WINEPREFIX
      the same with the program built for Windows, under wine in a fresh prefix
      made there, the chart and the data folder given by their Z: paths.
"""

import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

from dialog_e2e import xdotool
from e2e_support import screenshot, wait_for
from main_window_e2e import Xvfb, program_env, run_until_closed, settings_text
from receiver_e2e import colour_box

LINES = 200_000
# The chart: 6 x 4 km of LINEs from 5 to 60 m long, inside a frame 3 points wide.
WEST, SOUTH, EAST, NORTH = 429000, 6237000, 435000, 6241000
LINE_COLOUR = (40, 120, 60)
FRAME_COLOUR = (230, 30, 200)
DRAG = (120, 70)
# Wheel notches down, out from the fitted view until the frame is on the map.
WHEEL_NOTCHES_OUT = 16
# How near the frame must come to where the drag takes it: the drag's end
# and the picture are both on whole pixels.
DRAG_TOLERANCE_PX = 2
DRAG_PAUSE_S = 0.5


def true_colour(rgb):
    return str(rgb[0] << 16 | rgb[1] << 8 | rgb[2])


def chart_text():
    random.seed(20270103)
    parts = ["  0\nSECTION\n  2\nENTITIES\n"]
    colour = true_colour(LINE_COLOUR)
    for _ in range(LINES):
        x = random.uniform(WEST, EAST)
        y = random.uniform(SOUTH, NORTH)
        length = random.uniform(5.0, 60.0)
        dx, dy = random.uniform(-1, 1), random.uniform(-1, 1)
        norm = max((dx * dx + dy * dy) ** 0.5, 1e-6)
        parts.append(f"  0\nLINE\n  8\nГлубины\n420\n{colour}\n 10\n{x:.2f}\n 20\n{y:.2f}\n"
                     f" 11\n{x + dx / norm * length:.2f}\n 21\n{y + dy / norm * length:.2f}\n")
    parts.append(f"  0\nLWPOLYLINE\n  8\nРамка\n420\n{true_colour(FRAME_COLOUR)}\n370\n105\n"
                 f" 70\n1\n 10\n{WEST}\n 20\n{SOUTH}\n 10\n{EAST}\n 20\n{SOUTH}\n"
                 f" 10\n{EAST}\n 20\n{NORTH}\n 10\n{WEST}\n 20\n{NORTH}\n")
    parts.append("  0\nENDSEC\n  0\nEOF\n")
    return "".join(parts)


def main(program, shot, theme, size, prefix=None):
    if prefix:
        from windows_gui_e2e import make_prefix, wine_env
        if not os.path.exists(program) or not shutil.which("wine"):
            print("The Windows build or wine is missing, skipping")
            sys.exit(77)
        make_prefix(prefix, wine_env(prefix))
    with tempfile.TemporaryDirectory() as root, Xvfb(size) as server:
        chart = os.path.join(root, "charts", "Глубины.dxf")
        os.makedirs(os.path.dirname(chart))
        with open(chart, "w", encoding="utf-8") as f:
            f.write(chart_text())
        # Z: is wine's drive for the host's root.
        chart_named = "Z:" + chart if prefix else chart
        settings_dir = os.path.join(root, "data", "settings")
        os.makedirs(settings_dir)
        settings = json.loads(settings_text(theme))
        settings["follow_mode"] = "FreePan"
        settings["dxf_layers"] = [{"path": chart_named, "visible": True}]
        settings_file = os.path.join(settings_dir, "app-state.json")
        with open(settings_file, "w") as f:
            json.dump(settings, f, indent=2)

        map_area = None

        def frame_box(conn, window):
            """The frame's box when the whole frame is on the map."""
            count, box = colour_box(conn, window, map_area, FRAME_COLOUR)
            if count < 200:
                return None
            x, y, w, h = map_area
            inside = box[0] > x + 1 and box[1] > y + 1 and box[2] < x + w - 2 and box[3] < y + h - 2
            return box if inside else None

        def act(conn, window):
            nonlocal map_area
            # Right of the 340-point panel, between the top bar and the bottom bar.
            geometry = window.get_geometry()
            map_area = (350, 70, geometry.width - 350 - 10, geometry.height - 70 - 50)
            start = (map_area[0] + map_area[2] // 2, map_area[1] + map_area[3] // 2)
            # The view is fitted for a bigger map than a small screen has.
            wait_for("the chart is not on the map",
                     lambda: colour_box(conn, window, map_area, LINE_COLOUR)[0] >= 5000)
            xdotool(server, "mousemove", "--window", str(window.id), *map(str, start),
                    "click", "--repeat", str(WHEEL_NOTCHES_OUT), "--delay", "30", "5")
            before = wait_for("the chart's frame is not wholly on the map",
                              lambda: frame_box(conn, window))
            time.sleep(0.5)  # the picture of the last notch
            before = wait_for("the chart's frame is not wholly on the map",
                              lambda: frame_box(conn, window))
            lines, _ = colour_box(conn, window, map_area, LINE_COLOUR)
            assert lines >= 5000, f"the chart's lines are not drawn: {lines} pixels"
            # A drag counts from where a frame first sees the button down, and
            # a loaded machine's frames may come slowly: pauses for them.
            xdotool(server, "mousemove", "--window", str(window.id), *map(str, start),
                    "mousedown", "1")
            time.sleep(DRAG_PAUSE_S)
            for step in range(1, 11):
                xdotool(server, "mousemove", "--window", str(window.id),
                        str(start[0] + DRAG[0] * step // 10), str(start[1] + DRAG[1] * step // 10))
                time.sleep(0.05)
            time.sleep(DRAG_PAUSE_S)
            xdotool(server, "mouseup", "1")

            def followed():
                box = frame_box(conn, window)
                if not box:
                    return None
                moved = (box[0] - before[0], box[1] - before[1])
                near = all(abs(m - d) <= DRAG_TOLERANCE_PX for m, d in zip(moved, DRAG))
                return box if near else None

            wait_for(f"the chart did not follow the drag of {DRAG} from {before}", followed)
            lines, _ = colour_box(conn, window, map_area, LINE_COLOUR)
            assert lines >= 5000, f"the chart's lines are not drawn after the drag: {lines}"
            screenshot(server, shot)

        if prefix:
            env = wine_env(prefix, server.name)
            env["KORVALIN_DATA_DIR"] = "Z:" + os.path.join(root, "data")
            try:
                run_until_closed(program, env, server.name, act, launcher=("wine",))
            finally:
                subprocess.run(["wineserver", "--kill"], env=env)
        else:
            run_until_closed(program, program_env(root, server.name), server.name, act)
        with open(settings_file) as f:
            kept = json.load(f)["dxf_layers"]
        assert kept == [{"path": chart_named, "visible": True}], kept


if __name__ == "__main__":
    main(*sys.argv[1:6])
    print("ok")
