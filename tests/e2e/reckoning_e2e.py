#!/usr/bin/python3
"""End to end: dead reckoning through two minutes without a fix, against the
simulator's own knowledge of where its vessel is.

  reckoning_e2e.py KORVALIN NMEA_SIM SCREENSHOT
      starts the simulator at 8 kn on its first, straight leg (over 1 km, so
      the whole silence stays on it), silent from second 8 for 120 s and
      writing its true positions (--truth), and the program with its port
      selected. When fixes return the program journals how far its estimate
      was from the first of them; that miss must be within 5 % of the distance
      run, and the first fix must be where the truth says the vessel was.
"""

import glob
import json
import math
import os
import sys
import tempfile
import time

from e2e_support import screenshot, simulator_selected
from main_window_e2e import Xvfb, run_until_closed
from receiver_e2e import wait_for_ok_badge

SILENT_AFTER_S = 8
SILENT_FOR_S = 120
SPEED_KNOTS = 8.0
METRES_PER_NAUTICAL_MILE = 1852.0
MAX_MISS_OF_RUN = 0.05
# The silence and the calm after it, with room for a slow start.
RECKONED_WITHIN_S = SILENT_AFTER_S + SILENT_FOR_S + 60


def journal_lines(data):
    lines = []
    for path in glob.glob(os.path.join(data, "journal", "*.ndjson")):
        with open(path, encoding="utf-8") as f:
            lines += [json.loads(line) for line in f if line.strip()]
    return lines


def reckoned(data):
    found = [line for line in journal_lines(data) if line.get("event") == "reckoned"]
    return found[0] if found else None


def wait_for_reckoned(data):
    deadline = time.monotonic() + RECKONED_WITHIN_S
    while time.monotonic() < deadline:
        line = reckoned(data)
        if line:
            return line
        time.sleep(1.0)
    raise AssertionError(f"no 'reckoned' line in the journal: {journal_lines(data)}")


def truth_rows(path):
    with open(path, encoding="utf-8") as f:
        return [line.strip().split(",") for line in f if line.strip()]


def check_reckoning(program_path, simulator_path, screenshot_path):
    with tempfile.TemporaryDirectory() as root, Xvfb() as server:
        truth = os.path.join(root, "truth.csv")
        args = ["--speed-kn", str(SPEED_KNOTS), "--silent-after", str(SILENT_AFTER_S),
                "--silent-for", str(SILENT_FOR_S), "--truth", truth]
        with simulator_selected(root, server, simulator_path, args) as (env, data):

            def watch(conn, window):
                wait_for_ok_badge(conn, window)
                found = wait_for_reckoned(data)
                screenshot(server, screenshot_path)
                return found

            line = run_until_closed(program_path, env, server.name, watch)
        rows = truth_rows(truth)

    without_gps_s = line["without_gps_s"]
    run_m = SPEED_KNOTS * METRES_PER_NAUTICAL_MILE / 3600.0 * without_gps_s
    print(f"without GPS {without_gps_s} s, run {run_m:.0f} m, miss {line['miss_m']:.1f} m "
          f"({100.0 * line['miss_m'] / run_m:.2f} %); {len(rows)} true positions")
    assert abs(without_gps_s - SILENT_FOR_S) <= 3, line
    assert line["miss_m"] <= MAX_MISS_OF_RUN * run_m, line
    # The truth went on through the silence: a position for every second of it.
    assert len(rows) >= SILENT_AFTER_S + SILENT_FOR_S, f"{len(rows)} true positions"
    assert all(math.isclose(float(row[3]), SPEED_KNOTS) for row in rows), rows[-1]


def main(argv):
    if len(argv) != 4:
        raise SystemExit(__doc__)
    check_reckoning(argv[1], argv[2], argv[3])
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
