#!/usr/bin/python3
"""End to end: every kind of map object at once, on a small screen.

  map_objects_e2e.py KORVALIN NMEA_SIM SCREENSHOT {Light|Dark}
      at a 1024 x 700 screen, starts the receiver simulator and the program
      with its port selected, the given theme, and a waypoint and a zone near
      the start of the route in its data folder. Once the badge says
      "GPS в норме": "Старт трек" with the real pointer, some seconds of fixes,
      "Стоп трек"; the ruler from the map's action menu and two clicks; the
      history window from the top bar, a time in the middle of the track typed
      into its fields, "Показать на карте", Esc. Then the screenshot, which
      must hold the track, the ruler, the history marker, the waypoint and the
      zone in their colours, with the window inside the screen. After closing:
      waypoints.json and zones.json still hold the objects, and the track index
      names a file of points.
"""

import datetime
import json
import os
import sys
import tempfile
import time

from dialog_e2e import xdotool
from e2e_support import (HISTORY_BUTTON, TOOLBAR_BUTTON_COUNT, TOOLBAR_FILL_ROW, click,
                         screenshot, simulator_selected, toolbar_buttons, wait_for)
from main_window_e2e import AREAS, Xvfb, run_until_closed, window_geometry
from receiver_e2e import colour_box, grab, wait_for_ok_badge
from track_e2e import BUTTON_GAP, HISTORY_MARKER, STOP_WIDTH, TRACK_COLOUR

SCREEN = (1024, 700)
# The map at that window: right of the 340-point panel, between the top bar
# (56 points) and the bottom bar (some 30).
MAP_AREA = (340, 56, SCREEN[0] - 340, 612)
TOP_BAR = (0, 0, SCREEN[0], 56)
# "Старт трек" and the history window's "Показать на карте" by theme; nothing
# else in the top bar, or in the map while that window opens, has it.
ACCENT_FILL = {"Light": (219, 234, 254), "Dark": (14, 116, 144)}
RECORD_S = 10

# Written before the start, near the route's start (56.2890 N, 43.9230 E,
# heading north-east): a point north-west of where the track will be, a square
# zone of some 45 m south-east of it.
WAYPOINT = {"id": 1, "name": "Пристань", "comment": "причал 3",
            "point": {"lat": 56.28985, "lon": 43.92193}}
ZONE_CORNERS = [(56.28886, 43.92420), (56.28886, 43.92492), (56.28846, 43.92492),
                (56.28846, 43.92420)]
ZONE = {"id": 2, "name": "Мель", "hatched": True,
        "points": [{"lat": lat, "lon": lon} for lat, lon in ZONE_CORNERS + ZONE_CORNERS[:1]],
        "hatch_color": {"r": 255, "g": 220, "b": 90, "a": 255}, "selected": False}
NEXT_ID = 3
RULER_COLOUR = (120, 255, 180)
# Each object's colour on the map and the fewest pixels of it that show the
# object: the history marker lies on the track and hides much of it.
OBJECT_COLOURS = {
    "track": (TRACK_COLOUR, 10),
    "ruler": (RULER_COLOUR, 40),
    "history marker": (HISTORY_MARKER, 200),
    "waypoint": ((255, 100, 100), 40),
}
ZONE_COLOUR = tuple(ZONE["hatch_color"][c] for c in "rgb")
# The zone's outline is thinner than two pixels, so that smoothing leaves few
# or none of them in its own colour: its pixels are those that lay it over the
# map's fill at half strength or more (within a few levels, for the grid).
ZONE_LEAST_PIXELS = 100
LEAST_STRENGTH = 0.5
BLEND_LEVELS = 12

# The action menu opens at the pointer; its buttons stand one under the other.
RULER_AT = (90, 174)
SELECT_MODE_AT = (90, 212)
# Left of the map's middle, clear of the windows, which open to the right.
MENU_CLICK = (420, 240)
RULER_FROM, RULER_TO = (400, 320), (560, 200)
# An empty place, to leave the ruler's inspector.
NOTHING_AT = (380, 600)
# The history window's fields, from the top left of "Показать на карте".
DATE_FIELD_FROM_BUTTON = (100, -40)
TIME_FIELD_FROM_BUTTON = (270, -40)


def write_geometry(data):
    geometry = os.path.join(data, "geometry")
    os.makedirs(geometry)
    with open(os.path.join(geometry, "waypoints.json"), "w", encoding="utf-8") as f:
        json.dump([WAYPOINT], f, ensure_ascii=False, indent=2)
    with open(os.path.join(geometry, "zones.json"), "w", encoding="utf-8") as f:
        json.dump([ZONE], f, ensure_ascii=False, indent=2)
    settings_file = os.path.join(data, "settings", "app-state.json")
    with open(settings_file, encoding="utf-8") as f:
        settings = json.load(f)
    settings["next_id"] = NEXT_ID
    with open(settings_file, "w", encoding="utf-8") as f:
        json.dump(settings, f, indent=2)


def box_of(conn, window, area, colour, at_least):
    count, box = colour_box(conn, window, area, colour)
    return box if count >= at_least else None


def middle(box):
    return (box[0] + box[2]) // 2, (box[1] + box[3]) // 2


def press(server, key):
    # Held over a few frames: the toolkit reads keys once a frame, and a tap
    # that goes down and up between two frames is never seen.
    xdotool(server, "keydown", key)
    time.sleep(0.3)
    xdotool(server, "keyup", key)
    time.sleep(0.5)


def type_into(server, window, at, text):
    click(server, window, at)
    press(server, "ctrl+a")
    xdotool(server, "type", "--delay", "30", text)
    time.sleep(0.5)


def record_track(server, conn, window, theme):
    """Start, some seconds of fixes, stop; the local time in the middle."""
    start = wait_for("no enabled 'Старт трек' in the top bar",
                     lambda: box_of(conn, window, TOP_BAR, ACCENT_FILL[theme], 500))
    click(server, window, middle(start))
    wait_for("'Старт трек' stayed enabled",
             lambda: box_of(conn, window, TOP_BAR, ACCENT_FILL[theme], 500) is None)
    time.sleep(RECORD_S / 2)
    halfway = datetime.datetime.now()
    time.sleep(RECORD_S / 2)
    click(server, window, (start[0] - BUTTON_GAP - STOP_WIDTH // 2, middle(start)[1]))
    wait_for("'Старт трек' did not come back",
             lambda: box_of(conn, window, TOP_BAR, ACCENT_FILL[theme], 500))
    wait_for("the track is not drawn on the map",
             lambda: box_of(conn, window, MAP_AREA, TRACK_COLOUR, 40))
    return halfway


def place_ruler(server, conn, window):
    click(server, window, MENU_CLICK, "3")
    click(server, window, (MENU_CLICK[0] + RULER_AT[0], MENU_CLICK[1] + RULER_AT[1]))
    click(server, window, RULER_FROM)
    click(server, window, RULER_TO)
    wait_for("no ruler on the map", lambda: box_of(conn, window, MAP_AREA, RULER_COLOUR, 40))
    # Back to selecting, and nothing selected: the ruler's inspector closes.
    click(server, window, MENU_CLICK, "3")
    click(server, window, (MENU_CLICK[0] + SELECT_MODE_AT[0], MENU_CLICK[1] + SELECT_MODE_AT[1]))
    click(server, window, NOTHING_AT)


def show_history(server, conn, window, theme, at):
    buttons = toolbar_buttons(conn, window, TOOLBAR_FILL_ROW, theme)
    assert len(buttons) == TOOLBAR_BUTTON_COUNT, f"toolbar buttons at {buttons}"
    click(server, window, (buttons[HISTORY_BUTTON], TOOLBAR_FILL_ROW + 10))
    show = wait_for("the history window did not open",
                    lambda: box_of(conn, window, MAP_AREA, ACCENT_FILL[theme], 500))
    type_into(server, window, (show[0] + DATE_FIELD_FROM_BUTTON[0],
                               show[1] + DATE_FIELD_FROM_BUTTON[1]), at.strftime("%Y-%m-%d"))
    type_into(server, window, (show[0] + TIME_FIELD_FROM_BUTTON[0],
                               show[1] + TIME_FIELD_FROM_BUTTON[1]), at.strftime("%H:%M:%S"))
    click(server, window, middle(show))
    wait_for("no history marker on the map",
             lambda: box_of(conn, window, MAP_AREA, HISTORY_MARKER, 20))
    # Off the button, whose fill changes under the pointer.
    xdotool(server, "mousemove", "--window", str(window.id), *map(str, NOTHING_AT))
    press(server, "Escape")
    wait_for("the history window stayed open after Esc",
             lambda: box_of(conn, window, MAP_AREA, ACCENT_FILL[theme], 500) is None)


def blended_pixels(conn, window, area, colour, backdrop):
    """Pixels of `area` that are `colour` laid over `backdrop` at LEAST_STRENGTH
    or more."""
    data = grab(conn, window, area)
    strongest = max(range(3), key=lambda c: abs(colour[c] - backdrop[c]))
    count = 0
    for i in range(0, len(data), 4):
        pixel = (data[i + 2], data[i + 1], data[i])
        strength = ((pixel[strongest] - backdrop[strongest]) /
                    (colour[strongest] - backdrop[strongest]))
        if LEAST_STRENGTH <= strength <= 1.0 and all(
                abs(pixel[c] - backdrop[c] - strength * (colour[c] - backdrop[c])) <= BLEND_LEVELS
                for c in range(3)):
            count += 1
    return count


def check_screen(conn, window, theme):
    x, y, width, height = window_geometry(conn, window)
    assert x >= 0 and y >= 0 and x + width <= SCREEN[0] and y + height <= SCREEN[1], (
        f"window at {(x, y, width, height)} on a {SCREEN[0]} x {SCREEN[1]} screen")
    found = {name: colour_box(conn, window, MAP_AREA, colour)
             for name, (colour, _) in OBJECT_COLOURS.items()}
    counts = {name: count for name, (count, _) in found.items()}
    _, light_map, dark_map = AREAS["map pane"]
    counts["zone"] = blended_pixels(conn, window, MAP_AREA, ZONE_COLOUR,
                                    dark_map if theme == "Dark" else light_map)
    least = {**{name: at_least for name, (_, at_least) in OBJECT_COLOURS.items()},
             "zone": ZONE_LEAST_PIXELS}
    missing = {name: count for name, count in counts.items() if count < least[name]}
    assert not missing, f"too few pixels of these on the map: {missing}"
    # The typed time is inside the recording, so the marker lies on the track;
    # the time the program started would put it before the track's start.
    track, marker = found["track"][1], found["history marker"][1]
    assert (track[0] <= middle(marker)[0] <= track[2] and
            track[1] <= middle(marker)[1] <= track[3]), f"marker {marker} off the track {track}"
    return counts


def operate(server, conn, window, theme, screenshot_path):
    wait_for_ok_badge(conn, window, dark=theme == "Dark")
    halfway = record_track(server, conn, window, theme)
    place_ruler(server, conn, window)
    show_history(server, conn, window, theme, halfway)
    screenshot(server, screenshot_path)
    return check_screen(conn, window, theme)


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def check_files(data):
    geometry = os.path.join(data, "geometry")
    assert read_json(os.path.join(geometry, "waypoints.json")) == [WAYPOINT]
    zones = read_json(os.path.join(geometry, "zones.json"))
    assert zones == [ZONE], zones
    tracks = os.path.join(data, "tracks")
    entries = read_json(os.path.join(tracks, "index.json"))["entries"]
    assert len(entries) == 1, entries
    with open(os.path.join(tracks, entries[0]["file"]), encoding="utf-8") as f:
        points = [json.loads(line) for line in f if line.strip()]
    assert len(points) >= 3, f"{len(points)} points in {entries[0]['file']}"
    assert all("lat" in p["position"] and "lon" in p["position"] for p in points), points[0]


def main(argv):
    if len(argv) != 5 or argv[4] not in ("Light", "Dark"):
        raise SystemExit(__doc__)
    program_path, simulator_path, screenshot_path, theme = argv[1:]
    with tempfile.TemporaryDirectory() as root, Xvfb(f"{SCREEN[0]}x{SCREEN[1]}") as server:
        with simulator_selected(root, server, simulator_path, [], theme) as (env, data):
            write_geometry(data)
            counts = run_until_closed(program_path, env, server.name,
                                    lambda conn, window: operate(server, conn, window, theme,
                                                                 screenshot_path))
        check_files(data)
    print(", ".join(f"{name}: {count} pixels" for name, count in counts.items()))
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
