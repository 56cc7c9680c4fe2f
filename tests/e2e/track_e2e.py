#!/usr/bin/python3
"""End to end: a track recorded, exported and looked up with the real buttons.

  track_e2e.py KORVALIN NMEA_SIM SCREENSHOT
      starts the receiver simulator (40 knots, so a few seconds make a line on
      the map) and the program with its port selected. Once the badge says
      "GPS в норме", clicks "Старт трек" with the real pointer, lets fixes
      arrive, clicks "Стоп трек", and checks that the track is drawn on the map
      in its colour (screenshot saved). Then clicks "Экспорт", types a .gpx
      path into the save dialog, and checks the file against the track; then
      opens "История", which holds the time the program started, clicks
      "Показать на карте" and waits for the history marker on the map (a second
      screenshot, SCREENSHOT with "-history" before ".png"). After
      closing the window: every line of the track file parses and its times
      increase, index.json names the file, and the day's CSV file has its
      header and one line per recorded fix at least.
"""

import datetime
import json
import os
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

from dialog_e2e import xdotool
from e2e_support import (EXPORT_BUTTON, HISTORY_BUTTON, TOOLBAR_BUTTON_COUNT, TOP_BAR, click,
                         screenshot, toolbar_buttons, wait_for)
from main_window_e2e import TIMEOUT_S, Xvfb, program_env, run_until_closed, settings_text
from receiver_e2e import colour_box, read_port, wait_for_ok_badge

# The start button's fill in the light theme; nothing else in the top bar has it.
START_FILL = (219, 234, 254)
# "Стоп трек" stands left of "Старт трек": 104 points wide, 8 points between.
STOP_WIDTH = 104
BUTTON_GAP = 8
MAP_AREA = (340, 60, 1100, 800)
TRACK_COLOUR = (0, 220, 90)
EXPORT_DIALOG_TITLE = "Экспорт трека"
# The history window opens in the map's lower right part; its accent button
# has the start button's fill.
HISTORY_WINDOW_AREA = (900, 400, 540, 470)
ACCENT_FILL = START_FILL
HISTORY_MARKER = (255, 128, 0)
RECORD_S = 6
SIMULATOR_SPEED_KN = "40"






def start_button_box(conn, window):
    count, box = colour_box(conn, window, TOP_BAR, START_FILL)
    return box if count >= 500 else None




def export_through_the_dialog(server, window, x, y, target):
    click(server, window, (x, y))

    def open_dialogs():
        return xdotool(server, "search", "--onlyvisible", "--name",
                       f"^{EXPORT_DIALOG_TITLE}$").stdout.split()

    dialog = wait_for(f"no '{EXPORT_DIALOG_TITLE}' dialog", open_dialogs)[0]
    # A loaded machine may drop keys sent before the dialog is ready: type the
    # name again while the dialog stays open and nothing was written.
    for _ in range(3):
        time.sleep(1.0)
        # Without a window manager the keyboard follows the pointer.
        xdotool(server, "mousemove", "--window", dialog, "100", "100")
        xdotool(server, "windowfocus", "--sync", dialog)
        xdotool(server, "key", "--clearmodifiers", "ctrl+a")
        time.sleep(0.5)
        xdotool(server, "type", "--delay", "30", target)
        time.sleep(0.5)
        xdotool(server, "key", "Return")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not os.path.exists(target) and open_dialogs():
            time.sleep(0.2)
        if os.path.exists(target) or not open_dialogs():
            break
    wait_for("the export was not written", lambda: os.path.exists(target))


def show_history(server, conn, window, x, y):
    click(server, window, (x, y))
    count, box = wait_for("the history window did not open", lambda: (
        lambda c, b: (c, b) if c >= 500 else None)(
            *colour_box(conn, window, HISTORY_WINDOW_AREA, ACCENT_FILL)))
    click(server, window, ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2))
    wait_for("no history marker on the map", lambda: colour_box(
        conn, window, MAP_AREA, HISTORY_MARKER)[0] >= 20)


def check_gpx(target, data):
    with open(os.path.join(data, "tracks", "track-00001.ndjson"), encoding="utf-8") as f:
        points = [json.loads(line) for line in f]
    root = ElementTree.parse(target).getroot()
    assert root.tag == "gpx" and root.get("version") == "1.1", root.attrib
    assert root.find("trk/name").text == "Трек 1", root.find("trk/name").text
    exported = [(float(p.get("lat")), float(p.get("lon"))) for p in root.iter("trkpt")]
    recorded = [(round(p["position"]["lat"], 8), round(p["position"]["lon"], 8)) for p in points]
    assert exported == recorded, f"{len(exported)} exported, {len(recorded)} recorded"


def check_track_files(data):
    tracks = os.path.join(data, "tracks")
    with open(os.path.join(tracks, "index.json"), encoding="utf-8") as f:
        index = json.load(f)
    assert index["next_id"] == 2, index
    assert [(e["id"], e["name"], e["file"]) for e in index["entries"]] == [
        (1, "Трек 1", "track-00001.ndjson")], index
    with open(os.path.join(tracks, "track-00001.ndjson"), encoding="utf-8") as f:
        points = [json.loads(line) for line in f]
    assert len(points) >= 3, f"{len(points)} points recorded"
    times = [datetime.datetime.fromisoformat(p["at"].replace("Z", "+00:00")) for p in points]
    assert times == sorted(times) and len(set(times)) == len(times), times
    csv_files = os.listdir(os.path.join(data, "tracks-csv"))
    assert len(csv_files) == 1, csv_files
    with open(os.path.join(data, "tracks-csv", csv_files[0]), encoding="utf-8") as f:
        rows = f.read().splitlines()
    assert rows[0] == "time,lat,lon,speed_knots,course_deg", rows[0]
    assert len(rows) - 1 >= len(points), f"{len(rows) - 1} CSV rows for {len(points)} points"


def record_with_the_buttons(server, conn, window, screenshot_path, export_target):
    """Start, a few seconds of fixes, stop, export, history; the track's pixels."""
    wait_for_ok_badge(conn, window)
    start = wait_for("no enabled 'Старт трек' in the top bar",
                     lambda: start_button_box(conn, window))
    middle_y = (start[1] + start[3]) // 2
    click(server, window, ((start[0] + start[2]) // 2, middle_y))
    # Recording: the start button is disabled and loses its fill.
    wait_for("'Старт трек' stayed enabled", lambda: start_button_box(conn, window) is None)
    time.sleep(RECORD_S)
    click(server, window, (start[0] - BUTTON_GAP - STOP_WIDTH // 2, middle_y))
    wait_for("'Старт трек' did not come back", lambda: start_button_box(conn, window))

    def track_on_map():
        count, box = colour_box(conn, window, MAP_AREA, TRACK_COLOUR)
        return (count, box) if count >= 40 else None

    drawn = wait_for("the track is not drawn on the map", track_on_map)
    screenshot(server, screenshot_path)

    buttons = toolbar_buttons(conn, window, start[1] + 4)
    assert len(buttons) == TOOLBAR_BUTTON_COUNT, f"toolbar buttons at {buttons}"
    export_through_the_dialog(server, window, buttons[EXPORT_BUTTON], middle_y, export_target)
    show_history(server, conn, window, buttons[HISTORY_BUTTON], middle_y)
    screenshot(server, screenshot_path.replace(".png", "-history.png"))
    return drawn


def check_track(program_path, simulator_path, screenshot_path):
    with tempfile.TemporaryDirectory() as root, Xvfb() as server:
        runtime = os.path.join(root, "runtime")
        os.makedirs(runtime, mode=0o700)
        simulator = subprocess.Popen([simulator_path, "--speed-kn", SIMULATOR_SPEED_KN],
                                     env={**os.environ, "XDG_RUNTIME_DIR": runtime},
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            port = read_port(simulator)
            data = os.path.join(root, "data")
            export_target = os.path.join(root, "volga.gpx")
            os.makedirs(os.path.join(data, "settings"))
            settings = json.loads(settings_text("Light"))
            settings["selected_port"] = port
            with open(os.path.join(data, "settings", "app-state.json"), "w") as f:
                json.dump(settings, f, indent=2)

            env = program_env(root, server.name)
            env["XDG_RUNTIME_DIR"] = runtime
            drawn, box = run_until_closed(
                program_path, env, server.name,
                lambda conn, window: record_with_the_buttons(server, conn, window, screenshot_path,
                                                             export_target))
        finally:
            simulator.terminate()
            simulator.wait(timeout=TIMEOUT_S)
        check_track_files(data)
        check_gpx(export_target, data)
        print(f"track drawn: {drawn} pixels in {box}")


def main(argv):
    if len(argv) != 4:
        raise SystemExit(__doc__)
    check_track(argv[1], argv[2], argv[3])
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
