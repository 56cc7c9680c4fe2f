#!/usr/bin/python3
"""The real program for a long time with a receiver at 10 fixes a second and a
track being recorded.

  long_run.py KORVALIN NMEA_SIM MINUTES OUT_PREFIX

The simulator sails its route at 10 Hz; the program auto-connects, the daily
CSV is on, and "Старт трек" is clicked with the real pointer. The process is
sampled every second; OUT_PREFIX.csv and OUT_PREFIX.png keep the curve. After
the window is closed the script checks that the memory and the frame's CPU time were
flat after the warm-up, the data log stayed at its cap, and the track file is
complete: every line parses, times increase, one point per fix that arrived.
"""

import datetime
import json
import os
import subprocess
import sys
import tempfile
import time

from endurance import Program, column, mean, plot, verdict, write_csv, write_settings

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_support import click, wait_for  # noqa: E402
from main_window_e2e import TIMEOUT_S, Xvfb  # noqa: E402
from receiver_e2e import read_port, wait_for_ok_badge  # noqa: E402
from track_e2e import start_button_box  # noqa: E402

FIXES_PER_S = 10
DATA_LOG_CAPACITY = 5000
# The first minutes fill the data log and the caches; the curve must be flat after.
WARM_UP_SHARE = 0.2
# Flat: the last fifth of the run against the fifth after the warm-up. The
# frame's CPU time, not its wall time: that also counts waiting for a core.
RSS_GROWTH_BOUND_MB = 16
FRAME_CPU_GROWTH_BOUND = 1.5
# Fixes that arrive while a frame is busy are recorded as one: at 30 frames a
# second nearly every fix is a point.
RECORDED_SHARE = 0.8


def check_track(data, recorded_s):
    tracks = os.path.join(data, "tracks")
    with open(os.path.join(tracks, "index.json"), encoding="utf-8") as f:
        index = json.load(f)
    files = [entry["file"] for entry in index["entries"]]
    assert len(files) == 1, index
    with open(os.path.join(tracks, files[0]), "rb") as f:
        raw = f.read()
    assert raw.endswith(b"\n"), "the track file ends inside a line"
    points = [json.loads(line) for line in raw.decode("utf-8").splitlines()]
    times = [datetime.datetime.fromisoformat(p["at"].replace("Z", "+00:00")) for p in points]
    assert all(a < b for a, b in zip(times, times[1:])), "track times do not increase"
    expected = FIXES_PER_S * recorded_s * RECORDED_SHARE
    assert len(points) >= expected, f"{len(points)} points for {recorded_s:.0f} s at 10 Hz"
    csv_folder = os.path.join(data, "tracks-csv")
    csv_rows = 0
    for name in os.listdir(csv_folder):
        with open(os.path.join(csv_folder, name), encoding="utf-8") as f:
            csv_rows += len(f.read().splitlines()) - 1
    return len(points), csv_rows


def run(program_path, simulator_path, minutes, out_prefix):
    seconds = minutes * 60
    with tempfile.TemporaryDirectory() as root, Xvfb() as server:
        runtime = os.path.join(root, "runtime")
        os.makedirs(runtime, mode=0o700)
        simulator = subprocess.Popen(
            [simulator_path, "--fix-rate", str(FIXES_PER_S), "--loop"],
            env={**os.environ, "XDG_RUNTIME_DIR": runtime},
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        program = None
        try:
            write_settings(root, read_port(simulator), auto_track_enabled=True)
            program = Program(program_path, root, server, {"XDG_RUNTIME_DIR": runtime})
            wait_for_ok_badge(program.conn, program.window)
            start = wait_for("no enabled 'Старт трек'",
                             lambda: start_button_box(program.conn, program.window))
            click(server, program.window, ((start[0] + start[2]) // 2, (start[1] + start[3]) // 2))
            wait_for("'Старт трек' stayed enabled",
                     lambda: start_button_box(program.conn, program.window) is None)
            recording_since = time.monotonic()
            time.sleep(seconds)
            recorded_s = time.monotonic() - recording_since
            status = program.close()
        finally:
            if program:
                program.kill()
            simulator.terminate()
            simulator.wait(timeout=TIMEOUT_S)
        points, csv_rows = check_track(os.path.join(root, "data"), recorded_s)

    rows = program.rows
    write_csv(out_prefix + ".csv", rows)
    plot(out_prefix + ".png", rows, f"Long run: {minutes:g} min at {FIXES_PER_S} fixes/s, "
         "a track recorded")
    end = rows[-1][0]
    warm = end * WARM_UP_SHARE
    early = (warm, warm + end * 0.2)
    late = (end * 0.8, end + 1)
    rss_early, rss_late = mean(column(rows, "rss_mb", *early)), mean(column(rows, "rss_mb", *late))
    work_early = mean(column(rows, "frame_work_ms_mean", *early))
    work_late = mean(column(rows, "frame_work_ms_mean", *late))
    frame_cpu_early = mean(column(rows, "frame_cpu_ms_mean", *early))
    frame_cpu_late = mean(column(rows, "frame_cpu_ms_mean", *late))
    cpu_early, cpu_late = mean(column(rows, "cpu_percent", *early)), mean(column(rows, "cpu_percent", *late))
    log_late = column(rows, "log_lines", *late)
    print(f"track: {points} points in {recorded_s:.0f} s; daily CSV: {csv_rows} rows")
    print(f"resident memory after warm-up: {rss_early:.1f} MB, at the end {rss_late:.1f} MB")
    print(f"frame CPU time: {frame_cpu_early:.2f} ms after warm-up, {frame_cpu_late:.2f} ms at the end")
    print(f"frame wall time: {work_early:.2f} ms after warm-up, {work_late:.2f} ms at the end")
    print(f"CPU: {cpu_early:.1f} % after warm-up, {cpu_late:.1f} % at the end")
    print(f"data log at the end: {min(log_late)}..{max(log_late)} lines "
          f"(cap {DATA_LOG_CAPACITY}); threads {max(column(rows, 'threads'))}, "
          f"descriptors {max(column(rows, 'descriptors'))} at most")
    print(f"curve: {out_prefix}.csv, {out_prefix}.png")

    failures = []
    if rss_late - rss_early > RSS_GROWTH_BOUND_MB:
        failures.append(f"memory grew {rss_late - rss_early:.1f} MB after the warm-up")
    if frame_cpu_late > frame_cpu_early * FRAME_CPU_GROWTH_BOUND:
        failures.append(f"frame CPU time grew from {frame_cpu_early:.2f} to {frame_cpu_late:.2f} ms")
    if max(column(rows, "log_lines")) > DATA_LOG_CAPACITY:
        failures.append("the data log outgrew its cap")
    return verdict(failures, program, status)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sys.exit(run(sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]))
