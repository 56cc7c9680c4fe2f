"""What the endurance runs share: the real program in Xvfb with its frame
statistics on, a sample of its process every second, and the curve written as
a CSV file and a PNG plot (drawn with ImageMagick)."""

import json
import os
import re
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from main_window_e2e import (TIMEOUT_S, close_like_a_window_manager, find_window,  # noqa: E402
                             program_env, settings_text)
from Xlib import display as xdisplay  # noqa: E402

SAMPLE_PERIOD_S = 1.0
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
PAGE_KB = os.sysconf("SC_PAGE_SIZE") // 1024
# The line the program writes once a second under KORVALIN_FRAME_STATS.
FRAME_STATS = re.compile(r"frame-stats frames=(\d+) work_ms_mean=([\d.]+) "
                         r"work_ms_max=([\d.]+) cpu_ms_mean=([\d.]+) log_lines=(\d+)")
COLUMNS = ("t_s", "rss_mb", "cpu_percent", "threads", "descriptors", "frames",
           "frame_work_ms_mean", "frame_work_ms_max", "frame_cpu_ms_mean", "log_lines")


def write_settings(root, port, **members):
    """The settings file of a data folder under `root`, the port selected."""
    folder = os.path.join(root, "data", "settings")
    os.makedirs(folder, exist_ok=True)
    settings = json.loads(settings_text("Light"))
    settings.update({"selected_port": port, "auto_connect_enabled": True, **members})
    with open(os.path.join(folder, "app-state.json"), "w", encoding="utf-8") as f:
        json.dump(settings, f, indent=2)


class Program:
    """The program started with frame statistics on; samples() are rows of
    COLUMNS, one per second, frame figures from the program's last line."""

    def __init__(self, program_path, root, server, extra_env=None):
        env = program_env(root, server.name)
        env.update({"KORVALIN_FRAME_STATS": "1", **(extra_env or {})})
        self.process = subprocess.Popen([program_path], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True, errors="replace")
        self.other_stderr = []
        self.frame_lines = []
        self.rows = []
        self.stopping = threading.Event()
        threading.Thread(target=self._read_stderr, daemon=True).start()
        self.conn = xdisplay.Display(server.name)
        self.window = self.conn.create_resource_object(
            "window", find_window(server.name, self.process))
        self.started = time.monotonic()
        self.sampler = threading.Thread(target=self._sample, daemon=True)
        self.sampler.start()

    def _read_stderr(self):
        for line in self.process.stderr:
            match = FRAME_STATS.search(line)
            if match:
                self.frame_lines.append((time.monotonic(), match.groups()))
            else:
                self.other_stderr.append(line)

    def _sample(self):
        pid = self.process.pid
        last_cpu, last_at = None, None
        next_at = time.monotonic()
        while not self.stopping.is_set() and self.process.poll() is None:
            try:
                with open(f"/proc/{pid}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                with open(f"/proc/{pid}/statm") as f:
                    rss_pages = int(f.read().split()[1])
                threads = len(os.listdir(f"/proc/{pid}/task"))
                descriptors = len(os.listdir(f"/proc/{pid}/fd"))
            except (FileNotFoundError, ProcessLookupError):
                return
            now = time.monotonic()
            cpu = (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime + stime
            if last_cpu is not None:
                frames = self.frame_lines[-1][1] if self.frame_lines else ("0",) * 5
                self.rows.append((round(now - self.started, 1), round(rss_pages * PAGE_KB / 1024, 1),
                                  round(100 * (cpu - last_cpu) / (now - last_at), 1), threads,
                                  descriptors, int(frames[0]), float(frames[1]),
                                  float(frames[2]), float(frames[3]), int(frames[4])))
            last_cpu, last_at = cpu, now
            next_at += SAMPLE_PERIOD_S
            time.sleep(max(0.0, next_at - time.monotonic()))

    def longest_silence_s(self):
        """The longest time without a frame-stats line: a frozen frame loop."""
        times = [self.started] + [at for at, _ in self.frame_lines] + [time.monotonic()]
        return max(b - a for a, b in zip(times, times[1:]))

    def close(self):
        """Closes the window as a window manager does; the exit status."""
        self.stopping.set()
        self.sampler.join()
        close_like_a_window_manager(self.conn, self.window)
        try:
            self.process.wait(timeout=TIMEOUT_S)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        return self.process.returncode

    def kill(self):
        self.stopping.set()
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def write_csv(path, rows):
    with open(path, "w", encoding="utf-8") as f:
        f.write(",".join(COLUMNS) + "\n")
        for row in rows:
            f.write(",".join(str(value) for value in row) + "\n")


def plot(path, rows, title, panels=(("rss_mb", "resident memory, MB"),
                                    ("frame_cpu_ms_mean", "frame CPU time, ms (mean per second)"),
                                    ("frame_work_ms_mean", "frame wall time, ms (mean per second)"),
                                    ("cpu_percent", "process CPU, % of one core"))):
    """Stacked line charts of the named columns over t_s."""
    width, panel_height, margin = 900, 200, 60
    height = 40 + len(panels) * (panel_height + 40)
    draw = ["convert", "-size", f"{width}x{height}", "xc:white", "-font", "DejaVu-Sans",
            "-pointsize", "14", "-fill", "black", "-draw", f"text 10,22 '{title}'"]
    times = [row[0] for row in rows] or [0.0]
    t_low, t_high = min(times), max(max(times), min(times) + 1)
    for k, (column, label) in enumerate(panels):
        values = [row[COLUMNS.index(column)] for row in rows] or [0.0]
        low, high = 0.0, max(max(values) * 1.1, 1e-3)
        top = 40 + k * (panel_height + 40) + 20
        left, right, bottom = margin, width - 20, top + panel_height

        def x_of(t):
            return left + (t - t_low) / (t_high - t_low) * (right - left)

        def y_of(v):
            return bottom - (v - low) / (high - low) * panel_height

        draw += ["-fill", "none", "-stroke", "gray60", "-draw",
                 f"rectangle {left},{top} {right},{bottom}", "-stroke", "none", "-fill", "black",
                 "-draw", f"text {left},{top - 6} '{label}'",
                 "-draw", f"text 4,{top + 12} '{high:.1f}'", "-draw", f"text 4,{bottom} '0'",
                 "-draw", f"text {left},{bottom + 16} '{t_low:.0f} s'",
                 "-draw", f"text {right - 60},{bottom + 16} '{t_high:.0f} s'"]
        points = " ".join(f"{x_of(t):.1f},{y_of(v):.1f}" for t, v in zip(times, values))
        if len(values) > 1:
            draw += ["-fill", "none", "-stroke", "rgb(20,90,200)", "-strokewidth", "1.5",
                     "-draw", f"polyline {points}", "-strokewidth", "1", "-stroke", "none"]
    subprocess.run(draw + [path], check=True)


def column(rows, name, since_s=0.0, until_s=float("inf")):
    return [row[COLUMNS.index(name)] for row in rows if since_s <= row[0] < until_s]


def mean(values):
    return sum(values) / len(values) if values else 0.0


def verdict(failures, program, status):
    """Prints each failure, an unclean exit among them; 1 when there is any."""
    if status != 0:
        failures.append(f"exit status {status}: {''.join(program.other_stderr)[-2000:]}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0
