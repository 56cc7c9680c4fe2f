#!/usr/bin/python3
"""Crash trials: the real program, recording a track from the receiver
simulator at 10 fixes a second in a private Xvfb server, is killed (SIGKILL)
and started again on the data folder it left, over and over. After every
trial the files must show that nothing but the fix being written was lost.

  crash_trials.py KORVALIN NMEA_SIM N [--seed S] [--allowance S] [--write-kills]
                  [--only TEXT] [--skip TEXT]... [--keep DIR]

N trials kill the program at a random moment (seeded: the seed is printed, and
the same seed gives the same moments again): most while a track is recorded
("Старт трек" clicked with the real pointer), some while it starts. With
--write-kills, one more trial per file the program writes (WRITE_TARGETS)
delays one write to that file under strace and kills the program inside it,
the write brought on by what causes it: the start, the autosave, a zoom, "Старт
трек", the close. A last start closes the window as a window manager does and
wants exit status 0 and nothing on stderr.

After each kill: every JSON file parses and holds what it held; every complete
line of the track files and the daily CSV parses; the newest track point and
CSV line are no older than one fix interval plus the allowance before the kill.
After each start: no temporary file of an atomic save is left, the index names
every track file, no half-built backup remains, and the health badge comes.
Exit status 1 when any trial failed.
"""

import argparse
import calendar
import ctypes
import json
import math
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from Xlib import display as xdisplay  # noqa: E402
from Xlib.error import ConnectionClosedError, XError  # noqa: E402

from e2e_support import click, wait_for  # noqa: E402
from main_window_e2e import (TIMEOUT_S, Xvfb, close_like_a_window_manager,  # noqa: E402
                             find_window, program_env, settings_text)
from receiver_e2e import read_port, wait_for_ok_badge  # noqa: E402
from track_e2e import start_button_box  # noqa: E402

# [SECTION] The receiver: a closed loop at 10 fixes a second

FIX_RATE_HZ = 10
FIX_INTERVAL_S = 1.0 / FIX_RATE_HZ
SENTENCES_PER_FIX = 2  # RMC and GGA
SPEED_KN = 8.0
LOOP_S = 60  # once round the loop: the replay starts again where it ended, no jump
LOOP_CENTRE = (56.2965, 43.9361)
METRES_PER_DEGREE = 111195.0  # one degree of latitude on the 6 371 km sphere
METRES_PER_NAUTICAL_MILE = 1852.0


def nmea_sentence(body):
    checksum = 0
    for c in body.encode("ascii"):
        checksum ^= c
    return f"${body}*{checksum:02X}"


def nmea_angle(value_deg, degree_digits, positive, negative):
    """ddmm.mmmm,N: rounded once so that 59.99995' never prints as 60.0000'."""
    units = round(abs(value_deg) * 60 * 10000)
    degrees, minutes = divmod(units, 60 * 10000)
    return (f"{degrees:0{degree_digits}d}{minutes // 10000:02d}.{minutes % 10000:04d},"
            f"{positive if value_deg >= 0 else negative}")


def loop_capture():
    """RMC and GGA lines of one lap round a circle, 10 fixes a second."""
    speed_m_s = SPEED_KN * METRES_PER_NAUTICAL_MILE / 3600
    radius_m = speed_m_s * LOOP_S / (2 * math.pi)
    lines = []
    for i in range(LOOP_S * FIX_RATE_HZ):
        t_s = i * FIX_INTERVAL_S
        angle = 2 * math.pi * t_s / LOOP_S
        lat = LOOP_CENTRE[0] + radius_m * math.sin(angle) / METRES_PER_DEGREE
        lon = LOOP_CENTRE[1] + radius_m * math.cos(angle) / (
            METRES_PER_DEGREE * math.cos(math.radians(LOOP_CENTRE[0])))
        course = math.degrees(math.atan2(-math.sin(angle), math.cos(angle))) % 360
        clock = 12 * 3600 + t_s
        stamp = (f"{int(clock // 3600):02d}{int(clock % 3600 // 60):02d}"
                 f"{int(clock % 60):02d}.{round(clock * 100) % 100:02d}")
        position = nmea_angle(lat, 2, "N", "S") + "," + nmea_angle(lon, 3, "E", "W")
        lines.append(nmea_sentence(
            f"GPRMC,{stamp},A,{position},{SPEED_KN:.1f},{course:.1f},141226,,,A"))
        lines.append(nmea_sentence(f"GPGGA,{stamp},{position},1,09,0.9,72.0,M,14.0,M,,"))
    return "\n".join(lines) + "\n"


# [SECTION] The data folder

WAYPOINTS = [
    {"id": 1, "name": "Причал №3", "comment": "", "point": {"lat": 56.3268, "lon": 44.0065}},
    {"id": 2, "name": "Бакен", "comment": "красный", "point": {"lat": 56.2971, "lon": 43.9402}},
    {"id": 3, "name": "Мост", "comment": "", "point": {"lat": 56.3301, "lon": 43.9810}},
]
ZONES = [
    {"id": 4, "name": "Мель", "hatched": True, "selected": False,
     "hatch_color": {"r": 255, "g": 220, "b": 90, "a": 255},
     "points": [{"lat": 56.29, "lon": 43.93}, {"lat": 56.29, "lon": 43.94},
                {"lat": 56.30, "lon": 43.94}, {"lat": 56.30, "lon": 43.93},
                {"lat": 56.29, "lon": 43.93}]},
    {"id": 5, "name": "Стоянка", "hatched": False, "selected": False,
     "points": [{"lat": 56.31, "lon": 43.95}, {"lat": 56.31, "lon": 43.96},
                {"lat": 56.32, "lon": 43.96}, {"lat": 56.32, "lon": 43.95},
                {"lat": 56.31, "lon": 43.95}]},
]
DEFAULT_HATCH_COLOUR = {"r": 255, "g": 220, "b": 90, "a": 255}
CSV_HEADER = "time,lat,lon,speed_knots,course_deg"


def prepare_data(data, port, autostart):
    settings = json.loads(settings_text("Light"))
    settings.update({"selected_port": port, "auto_connect_enabled": True,
                     "auto_track_enabled": True, "autostart_enabled": autostart, "next_id": 6})
    for folder, name, value in (("settings", "app-state.json", settings),
                                ("geometry", "waypoints.json", WAYPOINTS),
                                ("geometry", "zones.json", ZONES)):
        os.makedirs(os.path.join(data, folder), exist_ok=True)
        with open(os.path.join(data, folder, name), "w", encoding="utf-8") as f:
            json.dump(value, f, ensure_ascii=False, indent=2)


# [SECTION] Reading what the program left

RFC3339 = re.compile(r"(\d{4})-(\d\d)-(\d\d)[Tt ](\d\d):(\d\d):(\d\d)(\.\d+)?(Z|z|[+-]\d\d:\d\d)$")


def rfc3339_seconds(text):
    """Seconds since 1970 of an RFC 3339 time; None when it is not one."""
    m = RFC3339.match(text) if isinstance(text, str) else None
    if not m:
        return None
    y, mo, d, h, mi, s = (int(g) for g in m.groups()[:6])
    seconds = calendar.timegm((y, mo, d, h, mi, s)) + float(m.group(7) or 0)
    zone = m.group(8)
    if zone not in ("Z", "z"):
        sign = 1 if zone[0] == "+" else -1
        seconds -= sign * (int(zone[1:3]) * 3600 + int(zone[4:6]) * 60)
    return seconds


def strict_json(text):
    def no_duplicates(pairs):
        keys = [k for k, _ in pairs]
        if len(keys) != len(set(keys)):
            raise ValueError(f"duplicate key in {keys}")
        return dict(pairs)
    return json.loads(text, object_pairs_hook=no_duplicates)


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value)


def track_point_time(line):
    """The time of a track file line; None when it is not a track point."""
    try:
        point = strict_json(line)
    except ValueError:
        return None
    if not isinstance(point, dict) or not isinstance(point.get("position"), dict):
        return None
    lat, lon = point["position"].get("lat"), point["position"].get("lon")
    if not (is_number(lat) and is_number(lon) and -90 <= lat <= 90 and -180 <= lon <= 180):
        return None
    for measure in ("speed_knots", "course_deg"):
        if point.get(measure) is not None and not is_number(point[measure]):
            return None
    return rfc3339_seconds(point.get("at"))


def csv_line_time(line):
    fields = line.split(",")
    if len(fields) != 5:
        return None
    try:
        lat, lon = float(fields[1]), float(fields[2])
        for measure in fields[3:]:
            if measure:
                float(measure)
    except ValueError:
        return None
    if not (-90 <= lat <= 90 and -180 <= lon <= 180):
        return None
    return rfc3339_seconds(fields[0])


def complete_lines(path):
    """The lines ended by LF; a last line without one may be a write cut short."""
    with open(path, "rb") as f:
        return f.read().decode("utf-8", errors="replace").split("\n")[:-1]


def files_under(folder, suffix):
    for base, dirs, files in os.walk(folder):
        for name in files:
            if name.endswith(suffix):
                yield os.path.join(base, name)


def in_backup(path, data):
    return os.path.relpath(path, data).split(os.sep)[0] == "backups" and (
        os.path.basename(path) != "last-backup.json")


def track_files(data):
    folder = os.path.join(data, "tracks")
    return sorted(n for n in os.listdir(folder) if re.fullmatch(r"track-\d{5,}\.ndjson", n)) \
        if os.path.isdir(folder) else []


# [SECTION] Checks


def with_hatch_colours(zones):
    """The zones as the program writes them back: the default colour spelled out."""
    return [{**z, "hatch_color": z.get("hatch_color", DEFAULT_HATCH_COLOUR)} for z in zones]


def check_json_files(data, config, problems):
    """Every JSON file parses; the geometry holds what was written."""
    for root in (data, config):
        for path in files_under(root, ".json"):
            rel = os.path.relpath(path, os.path.dirname(root))
            if ".unreadable-" in os.path.basename(path):
                problems.append(f"{rel} was set aside as unreadable")
                continue
            if ".backup-in-progress" in path.split(os.sep):
                continue  # a scratch copy, cleared at the next start
            try:
                with open(path, encoding="utf-8") as f:
                    value = strict_json(f.read())
            except (ValueError, UnicodeDecodeError) as error:
                problems.append(f"{rel} does not parse: {error}")
                continue
            if in_backup(path, data):
                continue
            if path == os.path.join(data, "geometry", "waypoints.json") and value != WAYPOINTS:
                problems.append("waypoints.json lost its waypoints")
            if path == os.path.join(data, "geometry", "zones.json") and (
                    not isinstance(value, list) or with_hatch_colours(value)
                    != with_hatch_colours(ZONES)):
                problems.append("zones.json lost its zones")
    for name in ("settings/app-state.json", "geometry/waypoints.json", "geometry/zones.json"):
        if not os.path.isfile(os.path.join(data, name)):
            problems.append(f"{name} is missing")


def newest_track_time(data, problems):
    """Checks every line of every track file; the newest point's time of the last file."""
    newest = None
    for name in track_files(data):
        times = []
        for number, line in enumerate(complete_lines(os.path.join(data, "tracks", name)), 1):
            at = track_point_time(line)
            if at is None:
                problems.append(f"tracks/{name} line {number} is not a track point: {line[:80]!r}")
            else:
                times.append(at)
        newest = max(times) if times else None
    return newest


def newest_csv_time(data, problems):
    newest = None
    folder = os.path.join(data, "tracks-csv")
    for path in sorted(files_under(folder, ".csv")):
        lines = complete_lines(path)
        rel = os.path.relpath(path, data)
        if lines and lines[0] != CSV_HEADER:
            problems.append(f"{rel} starts with {lines[0][:60]!r}, not the header")
        for number, line in enumerate(lines[1:], 2):
            at = csv_line_time(line)
            if at is None:
                problems.append(f"{rel} line {number} is not a fix: {line[:80]!r}")
            else:
                newest = at if newest is None else max(newest, at)
    return newest


def leftovers(data, config):
    """Temporary files of atomic saves, a half-built backup and unnamed track files."""
    found = []
    for root in (data, config):
        for path in files_under(root, ".tmp"):
            rel = os.path.relpath(path, root)
            if rel.split(os.sep)[0] == "backups" and rel.split(os.sep)[1].startswith("backup-"):
                continue  # copied into the day's backup as it was; never read back
            found.append(f"temporary file {os.path.relpath(path, os.path.dirname(root))}")
    if os.path.exists(os.path.join(data, "backups", ".backup-in-progress")):
        found.append("half-built backup backups/.backup-in-progress")
    index_path = os.path.join(data, "tracks", "index.json")
    named = set()
    if os.path.isfile(index_path):
        try:
            with open(index_path, encoding="utf-8") as f:
                named = {e.get("file") for e in strict_json(f.read()).get("entries", [])}
        except (ValueError, AttributeError):
            pass
    for name in track_files(data):
        if name not in named:
            found.append(f"index.json does not name tracks/{name}")
    return found


def what_the_kill_left(ctx):
    """For the report: what the next start has to clear."""
    left = leftovers(ctx.data, ctx.config)
    return f"the kill left: {', '.join(left)}" if left else ""


def check_at_rest(ctx, problems, kill_at=None, recording_since=None):
    """The files as the kill left them."""
    check_json_files(ctx.data, ctx.config, problems)
    newest_point = newest_track_time(ctx.data, problems)
    newest_line = newest_csv_time(ctx.data, problems)
    if kill_at is None or recording_since is None:
        return
    limit = FIX_INTERVAL_S + ctx.allowance_s
    if kill_at - recording_since <= limit:
        return  # killed before a fix could have been written
    for what, newest in (("track point", newest_point), ("daily CSV line", newest_line)):
        lost = kill_at - newest if newest is not None else None
        if lost is None or lost > limit:
            shown = "none at all" if lost is None else f"{lost:.2f} s"
            problems.append(f"newest {what} before the kill: {shown} (allowed {limit:.2f} s)")
        elif what == "track point":
            ctx.worst_loss_s = max(ctx.worst_loss_s, lost)


# [SECTION] Starting and killing the program


@dataclass
class Context:
    korvalin: str
    root: str
    server: object
    allowance_s: float
    env: dict = field(default_factory=dict)
    worst_loss_s: float = 0.0
    current: object = None  # the Run of the trial under way

    @property
    def data(self):
        return self.env["KORVALIN_DATA_DIR"]

    @property
    def config(self):
        return self.env["XDG_CONFIG_HOME"]


def dead(pid):
    """True when pid has ended (a zombie not yet reaped counts)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except FileNotFoundError:
        return True


class Run:
    """One start of the program, optionally under a wrapper such as strace."""

    def __init__(self, ctx, wrapper=()):
        self.ctx = ctx
        self.stderr_path = os.path.join(ctx.root, "stderr.txt")
        self.stderr = open(self.stderr_path, "w")
        self.process = subprocess.Popen([*wrapper, ctx.korvalin], env=ctx.env,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr)
        self.wrapped = bool(wrapper)
        self.conn = None
        self.window = None
        self.pid = None if wrapper else self.process.pid  # the program's own, once known
        ctx.current = self

    def program_pid(self):
        """The program's own pid: the wrapper's child when wrapped."""
        if not self.wrapped:
            return self.process.pid
        program = os.path.realpath(self.ctx.korvalin)
        deadline = time.monotonic() + TIMEOUT_S
        while time.monotonic() < deadline:
            # strace forks short-lived children of its own to probe the kernel first.
            try:
                with open(f"/proc/{self.process.pid}/task/{self.process.pid}/children") as f:
                    children = f.read().split()
            except FileNotFoundError:
                break
            for child in children:
                try:
                    if os.readlink(f"/proc/{child}/exe") == program:
                        self.pid = int(child)
                        return self.pid
                except OSError:
                    continue
            time.sleep(0.02)
        raise AssertionError("the wrapped program did not start")

    def show(self):
        self.conn = xdisplay.Display(self.ctx.server.name)
        self.window = self.conn.create_resource_object(
            "window", find_window(self.ctx.server.name, self.process))

    def wait_for_badge(self):
        self.show()
        wait_for_ok_badge(self.conn, self.window)

    def start_recording(self):
        """Clicks "Старт трек" with the real pointer; the time recording was seen."""
        box = wait_for("no enabled 'Старт трек' in the top bar",
                       lambda: start_button_box(self.conn, self.window))
        click(self.ctx.server, self.window, ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2))
        wait_for("'Старт трек' stayed enabled",
                 lambda: start_button_box(self.conn, self.window) is None)
        return time.time()

    def abandon(self):
        """Ends whatever of this start still runs, the program first."""
        for pid in (self.pid, self.process.pid):
            if pid is not None and not dead(pid):
                os.kill(pid, signal.SIGKILL)
        self.process.wait()
        if self.wrapped and self.pid is not None:
            try:
                os.waitpid(self.pid, 0)
            except ChildProcessError:
                pass  # reaped by strace before it ended

    def kill(self):
        """SIGKILL to the program; the time of the kill."""
        at = time.time()
        if self.process.poll() is not None:  # ended by itself: nothing left to kill
            self.finish()
            return at
        pid = self.program_pid()
        os.kill(pid, signal.SIGKILL)
        if self.wrapped:
            # strace would sit out the rest of the delay before it lets the program
            # end. The kill is pending now, and a program killed while stopped
            # at a call's entry never makes that call. Orphaned, the program
            # comes to this process (the subreaper), which reaps it.
            self.process.kill()
            self.process.wait()
            os.waitpid(pid, 0)
        self.finish()
        return at

    def close(self):
        close_like_a_window_manager(self.conn, self.window)
        try:
            self.process.wait(timeout=TIMEOUT_S)
        finally:
            self.finish()
        return self.process.returncode

    def finish(self):
        if self.process.poll() is None:
            try:
                self.process.wait(timeout=TIMEOUT_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.conn:
            self.conn.close()
            self.conn = None
        self.stderr.close()
        # The server drops a killed client's window a moment later; the next
        # start must not find that one.
        wait_for("the killed program's window stayed", lambda: not subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Korvalin$"],
            env={**os.environ, "DISPLAY": self.ctx.server.name},
            capture_output=True, text=True).stdout.split())

    def error_output(self):
        """What the program reported on stderr, strace's own lines left out."""
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            lines = [line for line in f.read().splitlines()
                     if line.strip() and not line.startswith(("strace:", "+++", "---"))]
        return lines


def check_start(run, problems):
    """The program came up: badge green; the restart left no trace of the kill."""
    try:
        run.wait_for_badge()
    except (AssertionError, XError, ConnectionClosedError) as error:
        ended = run.process.poll()
        problems.append(f"start: {error}" if ended is None else
                        f"start: the program ended with status {ended}")
        return False
    problems.extend(f"after start: {found}" for found in leftovers(run.ctx.data, run.ctx.config))
    return True


# [SECTION] Trials


@dataclass
class Outcome:
    kind: str
    what: str
    problems: list
    left: str = ""  # what the kill left for the next start to clear


# Share of random trials killed while the program starts rather than while it records.
STARTUP_KILL_SHARE = 0.2
# Longest random wait before the kill: a few autosaves (every 2 s) while recording.
MAX_RECORDING_DELAY_S = 5.0
MAX_STARTUP_DELAY_S = 3.0


def random_trial(ctx, rng):
    problems = []
    if rng.random() < STARTUP_KILL_SHARE:
        delay = rng.uniform(0, MAX_STARTUP_DELAY_S)
        run = Run(ctx)
        time.sleep(delay)
        if run.process.poll() is not None:
            problems.append(f"ended by itself with status {run.process.returncode}")
        run.kill()
        problems.extend(f"stderr: {line}" for line in run.error_output())
        check_at_rest(ctx, problems)
        return Outcome("random", f"killed {delay:.2f} s into its start", problems,
                       what_the_kill_left(ctx))
    delay = rng.uniform(0, MAX_RECORDING_DELAY_S)
    run = Run(ctx)
    recording_since = None
    try:
        if check_start(run, problems):
            recording_since = run.start_recording()
            time.sleep(delay)
    except AssertionError as error:
        problems.append(str(error))
    killed_at = run.kill()
    problems.extend(f"stderr: {line}" for line in run.error_output())
    check_at_rest(ctx, problems, killed_at, recording_since)
    return Outcome("random", f"killed {delay:.2f} s into a recording", problems,
                   what_the_kill_left(ctx))


@dataclass
class WriteTarget:
    name: str
    path: str  # relative to the trial root; {track} and {today} filled in
    trigger: str  # start | autosave | zoom | record | close
    when: int = 1  # which write to that file is cut short
    calls: str = "write"
    prepare: tuple = ()  # files removed first (relative to the trial root)


def next_track_file(data):
    """The file the next recording gets: the library's first free number."""
    try:
        with open(os.path.join(data, "tracks", "index.json"), encoding="utf-8") as f:
            index = json.load(f)
    except (OSError, ValueError):
        index = {"next_id": 0, "entries": []}
    n = max(index.get("next_id", 0), 1)
    ids = {e.get("id") for e in index.get("entries", [])}
    while n in ids or os.path.lexists(os.path.join(data, "tracks", f"track-{n:05d}.ndjson")):
        n += 1
    return f"track-{n:05d}.ndjson"


TODAY_CSV = "data/tracks-csv/{today}.csv"
WRITE_TARGETS = [
    WriteTarget("backup: its date", "data/backups/last-backup.tmp", "start",
                prepare=("data/backups/last-backup.json",)),
    WriteTarget("backup: a copied file", "data/backups/.backup-in-progress/geometry/zones.json",
                "start", calls="write,sendfile,copy_file_range",
                prepare=("data/backups/last-backup.json",)),
    WriteTarget("waypoints (autosave)", "data/geometry/waypoints.tmp", "autosave"),
    WriteTarget("zones (autosave)", "data/geometry/zones.tmp", "autosave"),
    WriteTarget("settings (autosave after a zoom)", "data/settings/app-state.tmp", "zoom"),
    WriteTarget("track index (Старт трек)", "data/tracks/index.tmp", "record"),
    WriteTarget("track file (5th point)", "data/tracks/{track}", "record", when=5),
    WriteTarget("daily CSV (5th line)", TODAY_CSV, "record", when=5),
    WriteTarget("daily CSV: the day's first line", "data/tracks-csv/{today}.tmp", "record",
                prepare=(TODAY_CSV,)),
    WriteTarget("settings (closing)", "data/settings/app-state.tmp", "close"),
    WriteTarget("window placement (closing)", "config/korvalin/main-window.tmp", "close"),
    WriteTarget("autostart entry (start)", "config/autostart/korvalin.tmp", "start"),
    WriteTarget("imgui.ini (closing)", "config/korvalin/imgui.tmp", "close"),
]
# A turn of the wheel over the map zooms in: a changed setting for the autosave.
MAP_MIDDLE = (890, 463)
WHEEL_UP = "4"
# Long enough to find the delayed thread and kill the program inside the write.
WRITE_DELAY_US = 60_000_000
PR_SET_CHILD_SUBREAPER = 36  # from <linux/prctl.h>
# How long a write must last to be taken for the delayed one.
DELAY_SEEN_S = 0.2
# x86-64 numbers of the calls that write a file's bytes.
WRITE_CALLS = {1: "write", 18: "pwrite64", 20: "writev", 40: "sendfile", 326: "copy_file_range"}


def writing_thread(pid, target):
    """A thread of pid inside a write to target, or None."""
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return None
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/syscall") as f:
                fields = f.read().split()
        except OSError:
            continue
        if not fields or not fields[0].isdigit() or int(fields[0]) not in WRITE_CALLS:
            continue
        for arg in fields[1:4]:
            try:
                if os.readlink(f"/proc/{pid}/fd/{int(arg, 16)}") == target:
                    return tid
            except (OSError, ValueError):
                continue
    return None


def delayed_writer(pid, target):
    """True when a thread of pid stays inside a write to target: a write of a
    few kilobytes takes microseconds, so one that lasts is the delayed one."""
    tid = writing_thread(pid, target)
    if tid is None:
        return False
    time.sleep(DELAY_SEEN_S)
    return writing_thread(pid, target) == tid


def write_kill_trial(ctx, target, with_autostart):
    problems = []
    today = time.strftime("%Y-%m-%d")
    path = os.path.join(ctx.root, target.path.format(track=next_track_file(ctx.data),
                                                     today=today))
    for name in target.prepare:
        victim = os.path.join(ctx.root, name.format(today=today))
        if os.path.exists(victim):
            os.rename(victim, victim + ".kept-aside")
    if target.trigger == "start" and "autostart" in target.path:
        with_autostart(True)
    wrapper = ["strace", "-f", "--seccomp-bpf", "-qq", "-o", "/dev/null",
               "-e", f"trace={target.calls}",
               "-P", path, "-e",
               f"inject={target.calls}:delay_enter={WRITE_DELAY_US}:when={target.when}"]
    run = Run(ctx, wrapper)
    try:
        pid = run.program_pid()
        if target.trigger in ("record", "zoom", "close"):
            if check_start(run, problems):
                if target.trigger == "zoom":
                    click(ctx.server, run.window, MAP_MIDDLE, button=WHEEL_UP)
                elif target.trigger == "record":
                    box = wait_for("no enabled 'Старт трек'",
                                   lambda: start_button_box(run.conn, run.window))
                    click(ctx.server, run.window, ((box[0] + box[2]) // 2,
                                                   (box[1] + box[3]) // 2))
                else:
                    close_like_a_window_manager(run.conn, run.window)
        wait_for(f"no write to {os.path.relpath(path, ctx.root)} came",
                 lambda: delayed_writer(pid, path))
    except AssertionError as error:
        problems.append(str(error))
    run.kill()
    problems.extend(f"stderr: {line}" for line in run.error_output())
    if target.trigger == "start" and "autostart" in target.path:
        with_autostart(False)
    check_at_rest(ctx, problems)
    if target.path == "data/tracks/{track}" and os.path.exists(path):
        points = len(complete_lines(path))
        if points != target.when - 1:
            problems.append(f"{points} points in the track file, {target.when - 1} written")
    return Outcome("write-kill", target.name, problems, what_the_kill_left(ctx))


def clean_close_trial(ctx):
    problems = []
    run = Run(ctx)
    if check_start(run, problems):
        status = run.close()
        if status != 0:
            problems.append(f"exit status {status}")
    else:
        run.kill()
    problems.extend(f"stderr: {line}" for line in run.error_output())
    check_at_rest(ctx, problems)
    return Outcome("clean close", "closed as a window manager does", problems)


# [SECTION] The whole run


def set_autostart(ctx, enabled):
    path = os.path.join(ctx.data, "settings", "app-state.json")
    with open(path, encoding="utf-8") as f:
        settings = json.load(f)
    settings["autostart_enabled"] = enabled
    with open(path, "w", encoding="utf-8") as f:
        json.dump(settings, f, ensure_ascii=False, indent=2)


def summary(outcomes, elapsed_s, worst_loss_s):
    print()
    print(f"{'trials':<12}{'run':>6}{'failed':>8}{'left work for the next start':>30}")
    for kind in ("random", "write-kill", "clean close"):
        mine = [o for o in outcomes if o.kind == kind]
        if mine:
            failed = sum(1 for o in mine if o.problems)
            left = sum(1 for o in mine if o.left)
            print(f"{kind:<12}{len(mine):>6}{failed:>8}{left:>30}")
    print(f"{elapsed_s:.0f} s in all; the newest track point was at most "
          f"{worst_loss_s:.2f} s older than the kill")
    failures = [(i, o) for i, o in enumerate(outcomes, 1) if o.problems]
    for i, o in failures:
        print(f"trial {i} ({o.kind}, {o.what}):")
        for problem in o.problems:
            print(f"  - {problem}")
    return 1 if failures else 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("korvalin")
    parser.add_argument("nmea_sim")
    parser.add_argument("trials", type=int, help="random-moment trials")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--write-kills", action="store_true",
                        help="also kill inside one write to each file the program writes")
    parser.add_argument("--allowance", type=float, default=0.5,
                        help="seconds beyond one fix interval a track point may be lost")
    parser.add_argument("--only", help="the write-kill trials whose file name has this text")
    parser.add_argument("--skip", action="append", default=[],
                        help="no write-kill trial whose file name has this text (repeatable)")
    parser.add_argument("--keep", help="copy the trials' folder here at the end")
    args = parser.parse_args(argv[1:])
    # Programs whose strace is killed are reparented here, to be reaped.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 31)
    print(f"seed {seed}", flush=True)
    rng = random.Random(seed)
    started = time.monotonic()
    outcomes = []
    with tempfile.TemporaryDirectory() as root, Xvfb() as server:
        runtime = os.path.join(root, "runtime")
        os.makedirs(runtime, mode=0o700)
        capture = os.path.join(root, "loop.nmea")
        with open(capture, "w") as f:
            f.write(loop_capture())
        simulator = subprocess.Popen(
            [args.nmea_sim, "--replay", capture, "--loop",
             "--rate", str(FIX_RATE_HZ * SENTENCES_PER_FIX)],
            env={**os.environ, "XDG_RUNTIME_DIR": runtime},
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            port = read_port(simulator)
            ctx = Context(args.korvalin, root, server, args.allowance)
            ctx.env = program_env(root, server.name)
            ctx.env["XDG_RUNTIME_DIR"] = runtime
            prepare_data(ctx.data, port, autostart=False)
            plan = [("random", None)] * args.trials
            if args.write_kills:
                plan += [("write-kill", target) for target in WRITE_TARGETS
                         if (not args.only or args.only in target.name)
                         and not any(text in target.name for text in args.skip)]
            plan.append(("clean close", None))
            for number, (kind, target) in enumerate(plan, 1):
                began = time.monotonic()
                try:
                    if kind == "random":
                        outcome = random_trial(ctx, rng)
                    elif kind == "write-kill":
                        outcome = write_kill_trial(ctx, target,
                                                   lambda on: set_autostart(ctx, on))
                    else:
                        outcome = clean_close_trial(ctx)
                except (AssertionError, XError, ConnectionClosedError, OSError) as error:
                    outcome = Outcome(kind, target.name if target else kind,
                                      [f"trial cut short: {error!r}"])
                    if ctx.current:
                        ctx.current.abandon()
                outcomes.append(outcome)
                verdict = "ok" if not outcome.problems else "; ".join(outcome.problems)
                if outcome.left:
                    verdict += f" ({outcome.left})"
                print(f"trial {number} {kind}: {outcome.what} ({time.monotonic() - began:.1f} s): "
                      f"{verdict}", flush=True)
        finally:
            simulator.terminate()
            simulator.wait(timeout=TIMEOUT_S)
            if args.keep:
                shutil.copytree(root, args.keep, dirs_exist_ok=True, symlinks=True,
                                ignore=shutil.ignore_patterns("runtime"))
        return summary(outcomes, time.monotonic() - started, ctx.worst_loss_s)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
