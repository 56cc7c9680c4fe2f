#!/usr/bin/python3
"""End to end: a track recorded with the real buttons.

  track_e2e.py KORVALIN NMEA_SIM SCREENSHOT
      starts the receiver simulator (40 knots, so a few seconds make a line on
      the map) and the program with its port selected. Once the badge says
      "GPS в норме", clicks "Старт трек" with the real pointer, lets fixes
      arrive, clicks "Стоп трек", and checks that the track is drawn on the map
      in its colour (screenshot saved). After closing the window: every line of
      the track file parses and its times increase, index.json names the file,
      and the day's CSV file has its header and one line per recorded fix at least.
"""

import datetime
import json
import os
import subprocess
import sys
import tempfile
import time

from dialog_e2e import xdotool
from main_window_e2e import TIMEOUT_S, Xvfb, program_env, run_until_closed, settings_text
from receiver_e2e import colour_box, read_port, wait_for_ok_badge

# The top bar (window coordinates at content scale 1) and the start button's
# fill in the light theme; nothing else in the bar has it.
TOP_BAR = (0, 0, 1440, 56)
START_FILL = (219, 234, 254)
# "Стоп трек" stands left of "Старт трек": 104 points wide, 8 points between.
STOP_WIDTH = 104
BUTTON_GAP = 8
MAP_AREA = (340, 60, 1100, 800)
TRACK_COLOUR = (0, 220, 90)
RECORD_S = 6
SIMULATOR_SPEED_KN = "40"


def click(server, window_id, x, y):
    xdotool(server, "mousemove", "--window", str(window_id), str(x), str(y), "click", "1")


def wait_for(what, probe):
    deadline = time.monotonic() + TIMEOUT_S
    while True:
        found = probe()
        if found:
            return found
        if time.monotonic() > deadline:
            raise AssertionError(what)
        time.sleep(0.2)


def start_button_box(conn, window):
    count, box = colour_box(conn, window, TOP_BAR, START_FILL)
    return box if count >= 500 else None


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


def record_with_the_buttons(server, conn, window, screenshot):
    """Start, a few seconds of fixes, stop; the track's pixels on the map."""
    wait_for_ok_badge(conn, window)
    start = wait_for("no enabled 'Старт трек' in the top bar",
                     lambda: start_button_box(conn, window))
    middle_y = (start[1] + start[3]) // 2
    click(server, window.id, (start[0] + start[2]) // 2, middle_y)
    # Recording: the start button is disabled and loses its fill.
    wait_for("'Старт трек' stayed enabled", lambda: start_button_box(conn, window) is None)
    time.sleep(RECORD_S)
    click(server, window.id, start[0] - BUTTON_GAP - STOP_WIDTH // 2, middle_y)
    wait_for("'Старт трек' did not come back", lambda: start_button_box(conn, window))

    def track_on_map():
        count, box = colour_box(conn, window, MAP_AREA, TRACK_COLOUR)
        return (count, box) if count >= 40 else None

    drawn = wait_for("the track is not drawn on the map", track_on_map)
    subprocess.run(["import", "-window", "root", screenshot], check=True,
                   env={**os.environ, "DISPLAY": server.name})
    return drawn


def check_track(program_path, simulator_path, screenshot):
    with tempfile.TemporaryDirectory() as root, Xvfb() as server:
        runtime = os.path.join(root, "runtime")
        os.makedirs(runtime, mode=0o700)
        simulator = subprocess.Popen([simulator_path, "--speed-kn", SIMULATOR_SPEED_KN],
                                     env={**os.environ, "XDG_RUNTIME_DIR": runtime},
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            port = read_port(simulator)
            data = os.path.join(root, "data")
            os.makedirs(os.path.join(data, "settings"))
            settings = json.loads(settings_text("Light"))
            settings["selected_port"] = port
            with open(os.path.join(data, "settings", "app-state.json"), "w") as f:
                json.dump(settings, f, indent=2)

            env = program_env(root, server.name)
            env["XDG_RUNTIME_DIR"] = runtime
            drawn, box = run_until_closed(
                program_path, env, server.name,
                lambda conn, window: record_with_the_buttons(server, conn, window, screenshot))
        finally:
            simulator.terminate()
            simulator.wait(timeout=TIMEOUT_S)
        check_track_files(data)
        print(f"track drawn: {drawn} pixels in {box}")


def main(argv):
    if len(argv) != 4:
        raise SystemExit(__doc__)
    check_track(argv[1], argv[2], argv[3])
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
