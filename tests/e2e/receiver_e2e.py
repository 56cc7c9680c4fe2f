#!/usr/bin/python3
"""End to end with a receiver: the simulator on a pseudo-terminal, the program
in a private Xvfb server.

  receiver_e2e.py KORVALIN NMEA_SIM SCREENSHOT [map | dxf]
      starts the receiver simulator with a private runtime folder, where it
      publishes its port, then the program with the same runtime folder, a fresh
      data folder and that port saved as the selected one (auto-connect is on by
      default). Waits until the health badge in "Судно" turns to "GPS в норме"
      (its green frame and fill on screen, no red), saves a screenshot, closes
      the window as a window manager does and checks that the port is still the
      selected one in the settings file.
      With map, the settings also switch the region overlay on at a zoom that
      shows the rivers around the route; before the screenshot the vessel must
      be drawn in the middle of the map (the map follows it) and the overlay's
      rivers somewhere on the map.
      With dxf, the settings also list a DXF drawing in UTM zone 38N metres
      around the start of the route (a coloured outline and a text), written
      beside the data folder; the program restores it at start and fits the
      view to it: the outline's colour must span about 900 points across the
      middle of the map. After closing, the settings file must still list the
      drawing, visible, and the map must be free to pan.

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
OK_FILL_DARK = (5, 46, 22)
CRITICAL_BORDER = (239, 68, 68)
# The top of the left pane, where "Судно" and its badge stand (window
# coordinates at content scale 1).
VESSEL_AREA = (0, 60, 340, 240)

# The map pane: right of the 340-point control panel, between the bars.
MAP_AREA = (340, 60, 1100, 800)
MAP_CENTRE = (890, 463)
VESSEL_OK = (15, 85, 200)
WATER = (70, 150, 240)
# Points per degree: the rivers of the overlay pass close to the simulator's route.
MAP_SETTINGS = {"schematic_overlay_enabled": True, "zoom": 3000.0,
                "follow_mode": "VesselCentered"}

# A chart sheet in UTM 38N metres, 4 x 3 km around the start of the route: a
# closed outline in true colour 0xE61EC8, 3 points wide (lineweight 105), and a
# text in its middle.
DXF_COLOUR = (230, 30, 200)
CHART_DXF = """  0
SECTION
  2
ENTITIES
  0
LWPOLYLINE
  8
chart
420
15081160
370
105
 70
1
 10
431000
 20
6238000
 10
435000
 20
6238000
 10
435000
 20
6241000
 10
431000
 20
6241000
  0
TEXT
  8
chart
420
15081160
 10
432600
 20
6239500
 40
20
  1
Причал
  0
ENDSEC
  0
EOF
"""
# The outline is fitted into 900 x 650 points; 4 km east-west is the wider side.
FITTED_WIDTH = 900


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


def grab(conn, window, area):
    x, y, width, height = area
    origin = window.translate_coords(conn.screen().root, 0, 0)
    return conn.screen().root.get_image(-origin.x + x, -origin.y + y, width, height,
                                        X.ZPixmap, 0xFFFFFFFF).data


def colour_counts(conn, window, area):
    counts = {}
    data = grab(conn, window, area)
    for i in range(0, len(data), 4):
        colour = (data[i + 2], data[i + 1], data[i])
        counts[colour] = counts.get(colour, 0) + 1
    return counts


def colour_box(conn, window, area, colour):
    """Pixel count and bounding box (window coordinates) of one exact colour."""
    x0, y0, width, _ = area
    data = grab(conn, window, area)
    wanted = bytes((colour[2], colour[1], colour[0]))
    count, box = 0, None
    i = data.find(wanted)
    while i >= 0:
        if i % 4:  # straddles two pixels
            i = data.find(wanted, i + 1)
            continue
        x, y = x0 + (i // 4) % width, y0 + (i // 4) // width
        i = data.find(wanted, i + 4)
        count += 1
        box = (x, y, x, y) if box is None else (
            min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y))
    return count, box


def wait_for_vessel_in_the_middle(conn, window):
    deadline = time.monotonic() + TIMEOUT_S
    while True:
        count, box = colour_box(conn, window, MAP_AREA, VESSEL_OK)
        cx, cy = MAP_CENTRE
        # The cursor's dot marks the position; the arrow lies around it.
        if count >= 20 and box[0] - 4 <= cx <= box[2] + 4 and box[1] - 4 <= cy <= box[3] + 4:
            return
        if time.monotonic() > deadline:
            raise AssertionError(f"no vessel in the middle of the map: {count} pixels in {box}")
        time.sleep(0.2)


def wait_for_ok_badge(conn, window, dark=False):
    deadline = time.monotonic() + TIMEOUT_S
    while True:
        counts = colour_counts(conn, window, VESSEL_AREA)
        border = counts.get(OK_BORDER, 0)
        fill = counts.get(OK_FILL_DARK if dark else OK_FILL, 0)
        red = counts.get(CRITICAL_BORDER, 0)
        # A rounded frame of about 220 x 33 points: straight edges and inside.
        if border >= 100 and fill >= 1000 and red == 0:
            return
        if time.monotonic() > deadline:
            raise AssertionError(
                f"no 'GPS в норме' badge: green frame {border}, green fill {fill}, red {red}")
        time.sleep(0.2)


def wait_for_fitted_chart(conn, window):
    deadline = time.monotonic() + TIMEOUT_S
    while True:
        count, box = colour_box(conn, window, MAP_AREA, DXF_COLOUR)
        if count >= 500:
            break
        if time.monotonic() > deadline:
            raise AssertionError(f"the DXF outline is not on the map: {count} pixels")
        time.sleep(0.2)
    width = box[2] - box[0]
    middle = ((box[0] + box[2]) / 2, (box[1] + box[3]) / 2)
    assert abs(width - FITTED_WIDTH) <= 20, f"outline {width} pixels wide, not fitted: {box}"
    assert abs(middle[0] - MAP_CENTRE[0]) <= 20 and abs(middle[1] - MAP_CENTRE[1]) <= 20, (
        f"outline not in the middle of the map: {box}")


def check_receiver(program_path, simulator_path, screenshot, mode, look=None):
    """Returns what look(conn, window) returns, called once the badge is green."""
    seen = None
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
            if mode == "map":
                settings.update(MAP_SETTINGS)
            chart = os.path.join(root, "charts", "Лист 38-1.dxf")
            if mode == "dxf":
                os.makedirs(os.path.dirname(chart))
                with open(chart, "w", encoding="utf-8") as f:
                    f.write(CHART_DXF)
                settings["dxf_layers"] = [{"path": chart, "visible": True}]
                # One picture of the real window with everything the map has so far:
                # the overlay, a chart and the simulated vessel.
                settings["schematic_overlay_enabled"] = True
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
                if mode == "map":
                    wait_for_vessel_in_the_middle(conn, window)
                if mode == "dxf":
                    wait_for_fitted_chart(conn, window)
                if look:
                    seen = look(conn, window)
                subprocess.run(["import", "-window", "root", screenshot], check=True,
                               env={**os.environ, "DISPLAY": server.name})
                if mode == "map":
                    water, _ = colour_box(conn, window, MAP_AREA, WATER)
                    assert water >= 30, f"the overlay's rivers are not on the map: {water} pixels"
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
        if mode == "dxf":
            assert state["dxf_layers"] == [{"path": chart, "visible": True}], state["dxf_layers"]
            assert state["dxf_path"] == chart, state["dxf_path"]
            assert state["follow_mode"] == "FreePan", state["follow_mode"]
    return seen


def main(argv):
    if len(argv) not in (4, 5) or (len(argv) == 5 and argv[4] not in ("map", "dxf")):
        raise SystemExit(__doc__)
    check_receiver(argv[1], argv[2], argv[3], argv[4] if len(argv) == 5 else None)
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
