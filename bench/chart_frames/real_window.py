#!/usr/bin/python3
"""Frame work of the real program with a big chart on the map, as the operator
sees it: the program in a private Xvfb server (software OpenGL) with its frame
statistics on, the chart restored from its settings.

  /usr/bin/python3 bench/chart_frames/real_window.py KORVALIN CHART.dxf [seconds]

After the chart is loaded (the first statistics line with a chart's worth of
frames is not waited for: the load takes what it takes, and the frames go on),
the map stands still for `seconds`, then is dragged round in circles with the
real pointer for as long. Prints each statistics line the program wrote in
each phase: frames in the period, mean and longest frame work (update and
render, swap included) and the mean CPU of the frame's thread.
Needs Xvfb, xdotool and python3-xlib (scripts/setup installs them).
"""

import json
import math
import os
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
from dialog_e2e import xdotool  # noqa: E402
from main_window_e2e import (Xvfb, close_like_a_window_manager, find_window,  # noqa: E402
                             program_env, settings_text)
from Xlib import display as xdisplay  # noqa: E402

SCREEN = "1600x1000"
LOAD_WAIT_S = 15
DRAG_RADIUS_PX = 120
DRAG_STEP_S = 0.02


def main(program_path, chart, seconds="10"):
    seconds = float(seconds)
    chart = os.path.realpath(chart)
    with tempfile.TemporaryDirectory() as root, Xvfb(SCREEN) as server:
        settings_dir = os.path.join(root, "data", "settings")
        os.makedirs(settings_dir)
        settings = json.loads(settings_text("Light"))
        settings["follow_mode"] = "FreePan"
        settings["dxf_layers"] = [{"path": chart, "visible": True}]
        with open(os.path.join(settings_dir, "app-state.json"), "w") as f:
            json.dump(settings, f, indent=2)
        env = program_env(root, server.name)
        env["KORVALIN_FRAME_STATS"] = "1"
        program = subprocess.Popen([program_path], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, text=True)
        lines = []  # (seconds since start, text)
        started = time.monotonic()

        def read():
            for line in program.stderr:
                lines.append((time.monotonic() - started, line.strip()))

        threading.Thread(target=read, daemon=True).start()
        try:
            conn = xdisplay.Display(server.name)
            window = conn.create_resource_object("window", find_window(server.name, program))
            time.sleep(LOAD_WAIT_S)
            still_from = time.monotonic() - started
            time.sleep(seconds)
            drag_from = time.monotonic() - started
            geometry = window.get_geometry()
            centre = (geometry.width // 2 + 170, geometry.height // 2)
            xdotool(server, "mousemove", "--window", str(window.id), *map(str, centre),
                    "mousedown", "1")
            t0 = time.monotonic()
            while time.monotonic() - t0 < seconds:
                a = (time.monotonic() - t0) * 2.0
                x = centre[0] + int(DRAG_RADIUS_PX * math.sin(a))
                y = centre[1] + int(DRAG_RADIUS_PX * (1.0 - math.cos(a)))
                xdotool(server, "mousemove", "--window", str(window.id), str(x), str(y))
                time.sleep(DRAG_STEP_S)
            xdotool(server, "mouseup", "1")
            drag_to = time.monotonic() - started
            close_like_a_window_manager(conn, window)
            program.wait(timeout=60)
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
        for name, low, high in (("still", still_from, drag_from), ("dragged", drag_from, drag_to)):
            print(name)
            for at, text in lines:
                if low < at <= high + 1.0 and text.startswith("frame-stats"):
                    print(f"  {at:6.1f} s  {text}")


if __name__ == "__main__":
    main(*sys.argv[1:])
