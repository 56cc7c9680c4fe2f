#!/usr/bin/python3
"""End to end: a waypoint, a square zone and a renamed zone, all with the real
pointer and keyboard.

  zones_e2e.py KORVALIN SCREENSHOT
      starts the program with a free map at a known centre and zoom. Right
      click on the map, "Поставить точку", "Начать", a left click: the point
      must be in geometry/waypoints.json at the clicked position (within two
      pixels' worth of metres). Right click, "Квадратная зона", "Начать", two
      left clicks: zones.json must hold the square through both corners. The
      new zone's inspector is closed; a click inside the zone opens it again,
      the name is typed over, and closing the inspector must leave the new
      name in zones.json. A screenshot is saved with the zone and the point on
      the map.
"""

import json
import math
import os
import sys
import tempfile
import time

from dialog_e2e import xdotool
from e2e_support import click, screenshot, wait_for
from main_window_e2e import Xvfb, program_env, run_until_closed, settings_text
from receiver_e2e import colour_box

CENTRE = (56.3, 44.0)
ZOOM = 90000.0  # points per degree of longitude
# The map at a 1440 x 900 window (content scale 1): right of the 340-point
# panel, between the top bar (56 points) and the bottom bar.
MAP_LEFT, MAP_RIGHT, MAP_TOP, MAP_BOTTOM = 340, 1440, 56, 868
TOLERANCE_PX = 2
# The action menu opens at the pointer; its buttons, one under the other.
PLACE_POINT_AT = (90, 60)
SQUARE_ZONE_AT = (90, 98)
# The naming window stands in the middle of the window; "Начать" has the accent fill.
NAMING_AREA = (400, 380, 640, 180)
ACCENT_FILL = (219, 234, 254)
# The inspector first opens in the map's lower right corner.
INSPECTOR_NAME_FIELD = (1296, 519)
INSPECTOR_CLOSE = (1402, 448)
POINT_AT = (1150, 320)
ZONE_FROM, ZONE_TO = (600, 300), (700, 380)
NEW_NAME = "Plyos"


def mercator_y(lat):
    return (1.0 - math.log(math.tan(math.pi / 4 + math.radians(lat) / 2)) / math.pi) / 2


def position_at(x, y):
    """The map position under window pixel (x, y)."""
    centre_x = (MAP_LEFT + MAP_RIGHT) / 2
    centre_y = (MAP_TOP + MAP_BOTTOM) / 2
    lon = CENTRE[1] + (x - centre_x) / ZOOM
    m = mercator_y(CENTRE[0]) + (y - centre_y) / (ZOOM * 360.0)
    lat = math.degrees(2 * math.atan(math.exp(math.pi * (1 - 2 * m))) - math.pi / 2)
    return lat, lon


def near(position, pixel):
    expected = position_at(*pixel)
    degrees = TOLERANCE_PX / ZOOM
    return (abs(position["lat"] - expected[0]) <= degrees and
            abs(position["lon"] - expected[1]) <= degrees)


def read_list(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None






def choose_from_menu(server, conn, window, at, entry):
    click(server, window, at, "3")
    click(server, window, (at[0] + entry[0], at[1] + entry[1]))
    count, box = wait_for("no naming window", lambda: (lambda c, b: (c, b) if c >= 200 else None)(
        *colour_box(conn, window, NAMING_AREA, ACCENT_FILL)))
    click(server, window, ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2))  # "Начать"


def edit_like_an_operator(server, conn, window, geometry, screenshot_path):
    waypoints_file = os.path.join(geometry, "waypoints.json")
    zones_file = os.path.join(geometry, "zones.json")

    # Drawn: the top bar's "Старт трек" shows the accent fill.
    wait_for("the window was never drawn",
             lambda: colour_box(conn, window, (0, 0, 1440, MAP_TOP), ACCENT_FILL)[0] >= 500)
    choose_from_menu(server, conn, window, (1000, 450), PLACE_POINT_AT)
    click(server, window, POINT_AT)
    points = wait_for("no point in waypoints.json", lambda: read_list(waypoints_file))
    assert len(points) == 1 and points[0]["name"] == "Точка 1", points
    assert near(points[0]["point"], POINT_AT), (points[0]["point"], position_at(*POINT_AT))

    choose_from_menu(server, conn, window, ZONE_FROM, SQUARE_ZONE_AT)
    click(server, window, ZONE_FROM)
    click(server, window, ZONE_TO)
    zones = wait_for("no zone in zones.json", lambda: read_list(zones_file))
    assert len(zones) == 1 and zones[0]["name"] == "Зона 2", zones
    ring = zones[0]["points"]
    assert len(ring) == 5 and ring[0] == ring[4], ring
    assert near(ring[0], ZONE_FROM) and near(ring[2], ZONE_TO), (ring, position_at(*ZONE_TO))
    screenshot(server, screenshot_path)

    click(server, window, INSPECTOR_CLOSE)
    click(server, window, ((ZONE_FROM[0] + ZONE_TO[0]) // 2, (ZONE_FROM[1] + ZONE_TO[1]) // 2))
    click(server, window, INSPECTOR_NAME_FIELD)
    # Held over a few frames: the toolkit reads keys once a frame, and a tap
    # that goes down and up between two frames is never seen.
    xdotool(server, "keydown", "ctrl+a")
    time.sleep(0.3)
    xdotool(server, "keyup", "ctrl+a")
    xdotool(server, "type", "--delay", "30", NEW_NAME)
    time.sleep(0.5)
    click(server, window, INSPECTOR_CLOSE)
    wait_for("the new name is not in zones.json",
             lambda: (read_list(zones_file) or [{}])[0].get("name") == NEW_NAME)


def main(argv):
    if len(argv) != 3:
        raise SystemExit(__doc__)
    program_path, screenshot_path = argv[1], argv[2]
    with tempfile.TemporaryDirectory() as root, Xvfb() as server:
        settings_dir = os.path.join(root, "data", "settings")
        os.makedirs(settings_dir)
        settings = json.loads(settings_text("Light"))
        settings.update({"follow_mode": "FreePan", "zoom": ZOOM,
                         "map_center": {"lat": CENTRE[0], "lon": CENTRE[1]}})
        with open(os.path.join(settings_dir, "app-state.json"), "w") as f:
            json.dump(settings, f, indent=2)
        geometry = os.path.join(root, "data", "geometry")
        run_until_closed(program_path, program_env(root, server.name), server.name,
                         lambda conn, window: edit_like_an_operator(server, conn, window,
                                                                    geometry, screenshot_path))
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
