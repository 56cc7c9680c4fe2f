#!/usr/bin/python3
"""How much recorded data a power cut takes.

A power cut is not a kill: the kernel's page cache goes with it. Here the
program's data folder lives on ext4 on a loop device backed by an image file.
A copy of that file holds what the file system has written back to its "disk"
so far, and nothing of what is still only in the page cache: what a power cut
would leave. Each copy is then checked with e2fsck -fy (which replays the
journal, as the next mount would) and mounted read-only on a loop device of its
own, and what survived is counted. The program is stopped (SIGSTOP) for the
moment of each copy, so that what it had written is known exactly; the kernel's
write-back goes on meanwhile, as it would.

  power_cut.py track  BUILD_DIR [--fix-rate N]
      the real program in Xvfb, the receiver simulator at N fixes a second
      (default 10), recording started with the real "Старт трек" button;
      copies at 3, 10 and 20 s into the recording. For the track file and the
      day's CSV: points written (the live files, as the page cache holds them),
      points on the disk, points lost.
  power_cut.py backup BUILD_DIR [--backup-mb M]
      a data folder with M MB of track files (default 200), yesterday's
      complete backup and last-backup.json saying yesterday; the program is
      started and the image copied 1, 2, 4, 8 and 12 s later. For each copy:
      whether a complete previous or new backup is there (every file with the
      source's size; and with its bytes), and what last-backup.json says.
  power_cut.py all BUILD_DIR      both.

  --track-cuts 3,10,20 / --backup-cuts 1,2,4,8,12   other moments (seconds)
  --keep   leave the work folders (images, copies) and print where they are.

The copies go to /dev/shm when memory has room for them: the quicker a copy,
the closer it is to one moment (the program is stopped while it is made, the
kernel's write-back is not).

BUILD_DIR holds a Release build of korvalin and korvalin-nmea-sim; as root:
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
  cmake --build build-release --target korvalin korvalin-nmea-sim -j2
  bench/power_cut/power_cut.py all build-release

Needs root, free loop devices, mkfs.ext4, e2fsck, Xvfb, xdotool and
python3-xlib (as the end-to-end tests); without them it says so and exits 77.
A measurement run by hand, like the programs in bench/; not part of ctest.
Every mount and loop device it makes is undone before it ends, also on failure.
"""

import argparse
import datetime
import glob
import importlib.util
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "..", "tests", "e2e")

TRACK_IMAGE_MB = 64
TRACK_CUTS_S = "3,10,20"
BACKUP_CUTS_S = "1,2,4,8,12"
BACKUP_FILE_MB = 10  # the track data comes in files of this size
# Data, yesterday's backup, the new one being built, and the file system's own room.
BACKUP_IMAGE_FACTOR = 4
CSV_HEADER = "time,lat,lon,speed_knots,course_deg"
FSCK_LEGEND = "e2fsck: 0 clean, 1 file system changed (the journal replayed, or repairs)"


def skip(reason):
    print(f"power_cut: skipped: {reason}")
    sys.exit(SKIP)


def run(*command, check=True):
    return subprocess.run(command, check=check, capture_output=True, text=True)


def check_prerequisites(build_dir):
    if os.geteuid() != 0:
        skip("needs root (loop devices and mounts)")
    for tool in ("losetup", "mount", "umount", "mkfs.ext4", "e2fsck", "Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            skip(f"{tool} is missing")
    if not os.path.exists("/dev/loop-control"):
        skip("no loop devices (/dev/loop-control is missing)")
    if run("losetup", "--find", check=False).returncode != 0:
        skip("no free loop device")
    if importlib.util.find_spec("Xlib") is None:  # the end-to-end helpers need it
        skip("python3-xlib is missing")
    programs = (os.path.join(build_dir, "korvalin"),
                os.path.join(build_dir, "tools", "nmea_sim", "korvalin-nmea-sim"))
    for program in programs:
        if not os.access(program, os.X_OK):
            raise SystemExit(f"power_cut: {program} is not built; see the usage above")
    return programs


class Disks:
    """The loop devices and mounts of this run; all undone on exit, newest first."""

    def __init__(self):
        self.mounted = []  # (folder, loop device)

    def mount(self, image, folder, read_only=False):
        os.makedirs(folder, exist_ok=True)
        device = run("losetup", "--find", "--show", *(["--read-only"] if read_only else []),
                     image).stdout.strip()
        mounted = run("mount", "-t", "ext4", "-o", "ro" if read_only else "rw", device, folder,
                      check=False)
        if mounted.returncode != 0:
            run("losetup", "--detach", device, check=False)
            raise AssertionError(f"mount {image}: {mounted.stderr.strip()}")
        self.mounted.append((folder, device))
        return folder

    def release(self, folder):
        """Unmounts `folder` and detaches its loop device."""
        device = dict(self.mounted)[folder]
        run("umount", folder)
        self.mounted.remove((folder, device))
        run("losetup", "--detach", device)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for folder, device in reversed(self.mounted):
            if run("umount", folder, check=False).returncode != 0:
                run("umount", "--lazy", folder, check=False)
            run("losetup", "--detach", device, check=False)
        self.mounted = []


def make_image(path, size_mb):
    with open(path, "wb") as f:
        f.truncate(size_mb << 20)
    run("mkfs.ext4", "-q", "-F", path)


def copies_folder(work, needed_bytes):
    """Where the copies go: memory when it has room, so that a copy takes as
    little time as it can (the kernel's write-back goes on while it is made)."""
    shm = "/dev/shm"
    try:
        room = os.statvfs(shm)
        with open("/proc/meminfo") as f:
            available = next(int(line.split()[1]) << 10 for line in f
                             if line.startswith("MemAvailable:"))
    except (OSError, StopIteration):
        return work
    if room.f_bavail * room.f_frsize < needed_bytes or available < 2 * needed_bytes:
        return work
    return tempfile.mkdtemp(prefix="korvalin-power-cut-", dir=shm)


def cut_power(image, copy, program, read_live):
    """The image as a power cut now would leave it, and what the program had
    written by then (read_live(), from the page cache). Returns (live, copy_s)."""
    os.kill(program.pid, signal.SIGSTOP)
    try:
        live = read_live()
        started = time.monotonic()
        run("cp", "--sparse=always", image, copy)
        return live, time.monotonic() - started
    finally:
        os.kill(program.pid, signal.SIGCONT)


def replay_journal(copy):
    """e2fsck -fy on the copy; its exit status (0 clean, 1 corrected)."""
    status = run("e2fsck", "-fy", copy, check=False).returncode
    if status >= 4:
        raise AssertionError(f"e2fsck could not repair {copy}: status {status}")
    return status


def stop(process):
    if process.poll() is None:
        process.kill()
    process.wait()


# [SECTION] Recording

def file_bytes(pattern):
    """The bytes of every file matching `pattern`."""
    files = []
    for path in sorted(glob.glob(pattern)):
        with open(path, "rb") as f:
            files.append(f.read())
    return files


def count_points(files, is_point):
    """(points, bytes, zero bytes): points are whole lines that is_point() takes."""
    points = sum(1 for data in files for line in data.split(b"\n")[:-1] if is_point(line))
    return points, sum(len(data) for data in files), sum(data.count(0) for data in files)


def is_track_point(line):
    try:
        return isinstance(json.loads(line), dict)
    except ValueError:
        return False


def is_csv_point(line):
    text = line.decode("utf-8", "replace")
    return text != CSV_HEADER and text.count(",") == 4 and "\0" not in text


def recorded_points(folder):
    """Per file kind: points, bytes and zero bytes in the track files and the CSV."""
    return {
        "track": count_points(file_bytes(os.path.join(folder, "tracks", "track-*.ndjson")),
                              is_track_point),
        "csv": count_points(file_bytes(os.path.join(folder, "tracks-csv", "*.csv")),
                            is_csv_point),
    }


def record_and_cut(program_path, simulator_path, work, copies, data, image, fix_rate, cuts_s):
    """Copies of the image at cuts_s into a recording: [(at_s, copy, live, copy_s)]."""
    from main_window_e2e import Xvfb, program_env, settings_text, find_window
    from receiver_e2e import read_port, wait_for_ok_badge
    from e2e_support import click, wait_for
    from track_e2e import start_button_box
    from Xlib import display as xdisplay

    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700)
    cuts = []
    with Xvfb() as server:
        simulator = subprocess.Popen(
            [simulator_path, "--fix-rate", str(fix_rate)],
            env={**os.environ, "XDG_RUNTIME_DIR": runtime},
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        program = None
        try:
            settings = json.loads(settings_text("Light"))
            settings["selected_port"] = read_port(simulator)
            os.makedirs(os.path.join(data, "settings"))
            with open(os.path.join(data, "settings", "app-state.json"), "w") as f:
                json.dump(settings, f, indent=2)
            os.sync()

            env = program_env(work, server.name)
            env["KORVALIN_DATA_DIR"] = data
            env["XDG_RUNTIME_DIR"] = runtime
            program = subprocess.Popen([program_path], env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            conn = xdisplay.Display(server.name)
            window = conn.create_resource_object("window", find_window(server.name, program))
            wait_for_ok_badge(conn, window)
            start = wait_for("no enabled 'Старт трек' in the top bar",
                             lambda: start_button_box(conn, window))
            click(server, window, ((start[0] + start[2]) // 2, (start[1] + start[3]) // 2))
            recording_since = time.monotonic() - 0.5  # click() waits half a second after
            wait_for("'Старт трек' stayed enabled",
                     lambda: start_button_box(conn, window) is None)
            for at_s in cuts_s:
                time.sleep(max(0.0, recording_since + at_s - time.monotonic()))
                copy = os.path.join(copies, f"track-cut-{at_s:g}s.img")
                cut_s = time.monotonic() - recording_since
                live, copy_s = cut_power(image, copy, program, lambda: recorded_points(data))
                cuts.append((cut_s, copy, live, copy_s))
        finally:
            if program:
                stop(program)
            stop(simulator)
    return cuts


def measure_recording(program_path, simulator_path, work, copies, disks, fix_rate, cuts_s,
                      keep):
    image = os.path.join(work, "disk.img")
    make_image(image, TRACK_IMAGE_MB)
    live_root = disks.mount(image, os.path.join(work, "live"))
    cuts = record_and_cut(program_path, simulator_path, work, copies,
                          os.path.join(live_root, "data"), image, fix_rate, cuts_s)
    disks.release(live_root)

    print(f"\nRecording, {fix_rate} fixes a second: points lost to a power cut")
    print(f"{'cut at':>7} | {'file':<5} | {'written':>7} | {'on disk':>7} | {'lost':>5} | "
          f"{'bytes written':>13} | {'bytes on disk':>13} | {'of them zeros':>13} | "
          f"e2fsck | copy took")
    for at_s, copy, live, copy_s in cuts:
        fsck = replay_journal(copy)
        seen = disks.mount(copy, copy + ".mnt", read_only=True)
        disk = recorded_points(os.path.join(seen, "data"))
        disks.release(seen)
        for kind in ("track", "csv"):
            (written, written_bytes, _), (kept, kept_bytes, zeros) = live[kind], disk[kind]
            print(f"{at_s:>6.1f}s | {kind:<5} | {written:>7} | {kept:>7} | {written - kept:>5} | "
                  f"{written_bytes:>13} | {kept_bytes:>13} | {zeros:>13} | {fsck:>6} | "
                  f"{copy_s * 1000:.0f} ms")
        if not keep:
            os.remove(copy)
    print(FSCK_LEGEND)


# [SECTION] Daily backup

def track_lines(file_number, size):
    """About `size` bytes of track lines as the program writes them."""
    start = datetime.datetime(2025, 6, 1, 6, 0, 0) + datetime.timedelta(days=file_number)
    lines, total, n = [], 0, 0
    while total < size:
        at = start + datetime.timedelta(seconds=n)
        line = (f'{{"at":"{at:%Y-%m-%dT%H:%M:%S}Z","position":{{"lat":{56.3 + n * 1e-6:.7f},'
                f'"lon":{43.9 + n * 1e-6:.7f}}},"speed_knots":8.2,"course_deg":71.5}}\n')
        lines.append(line)
        total += len(line)
        n += 1
    return "".join(lines)


def write_data_folder(data, megabytes, yesterday):
    """The operator's data and yesterday's backup of it; returns {relative path: bytes}."""
    files = {
        os.path.join("settings", "app-state.json"): None,
        os.path.join("geometry", "waypoints.json"): "[]",
        os.path.join("geometry", "zones.json"): "[]",
        os.path.join("tracks-csv", f"{yesterday}.csv"): CSV_HEADER + "\n",
    }
    from main_window_e2e import settings_text
    files[os.path.join("settings", "app-state.json")] = settings_text("Light")
    for number in range(1, megabytes // BACKUP_FILE_MB + 1):
        files[os.path.join("tracks", f"track-{number:05d}.ndjson")] = track_lines(
            number, BACKUP_FILE_MB << 20)
    previous = os.path.join(data, "backups", f"backup-{yesterday}")
    for relative, text in files.items():
        for base in (data, previous):
            os.makedirs(os.path.dirname(os.path.join(base, relative)), exist_ok=True)
            with open(os.path.join(base, relative), "w", encoding="utf-8") as f:
                f.write(text)
    with open(os.path.join(data, "backups", "last-backup.json"), "w") as f:
        json.dump({"last_backup_date": yesterday}, f, indent=2)
    return {relative: text.encode("utf-8") for relative, text in files.items()}


def backup_state(backup, source):
    """How much of the source ({relative path: bytes}) a backup folder holds."""
    if not os.path.isdir(backup):
        return "gone"
    held = {}
    for relative in source:
        try:
            with open(os.path.join(backup, relative), "rb") as f:
                held[relative] = f.read()
        except FileNotFoundError:
            pass
    full = sum(1 for relative, data in held.items() if len(data) == len(source[relative]))
    if full < len(source):
        return f"{full}/{len(source)} full size, {len(held)} there"
    other = sum(1 for relative, data in held.items() if data != source[relative])
    return "complete" if other == 0 else f"sizes right, {other} differ"


def last_backup_says(backups):
    try:
        with open(os.path.join(backups, "last-backup.json"), "rb") as f:
            raw = f.read()
    except FileNotFoundError:
        return "missing"
    try:
        return json.loads(raw)["last_backup_date"]
    except (ValueError, KeyError, TypeError):
        return f"unreadable, {len(raw)} bytes"


def wait_for_backup(data, today, started, until_s):
    """Seconds from the start until the live last-backup.json says `today`, or None."""
    while time.monotonic() < started + until_s:
        if last_backup_says(os.path.join(data, "backups")) == today:
            return time.monotonic() - started
        time.sleep(0.01)
    return None


def measure_backup(program_path, work, copies, disks, megabytes, cuts_s, keep):
    from main_window_e2e import Xvfb, program_env

    today = datetime.date.today()
    yesterday = (today - datetime.timedelta(days=1)).isoformat()
    image = os.path.join(work, "disk.img")
    make_image(image, megabytes * BACKUP_IMAGE_FACTOR + 256)
    live_root = disks.mount(image, os.path.join(work, "live"))
    data = os.path.join(live_root, "data")
    source = write_data_folder(data, megabytes, yesterday)
    # Everything prepared is on the disk before the program starts, and nothing
    # of it is left in the page cache.
    disks.release(live_root)
    live_root = disks.mount(image, os.path.join(work, "live"))

    cuts = []
    with Xvfb() as server:
        env = program_env(work, server.name)
        env["KORVALIN_DATA_DIR"] = data
        program = subprocess.Popen([program_path], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        started = time.monotonic()
        try:
            finished_s = wait_for_backup(data, today.isoformat(), started, cuts_s[0])
            for at_s in cuts_s:
                time.sleep(max(0.0, started + at_s - time.monotonic()))
                copy = os.path.join(copies, f"backup-cut-{at_s:g}s.img")
                cut_s = time.monotonic() - started
                live, copy_s = cut_power(image, copy, program,
                                         lambda: last_backup_says(os.path.join(data, "backups")))
                cuts.append((cut_s, copy, live, copy_s))
        finally:
            stop(program)
    disks.release(live_root)

    print(f"\nDaily backup of {megabytes} MB ({len(source)} files), yesterday {yesterday}, "
          f"today {today}: what a power cut leaves")
    print("live last-backup.json said today "
          + (f"{finished_s:.2f} s after start" if finished_s is not None
             else f"not yet {cuts_s[0]} s after start"))
    columns = ("cut at", "previous backup", "new backup", "in progress", "last-backup.json",
               "live: last-backup.json", "e2fsck", "copy took")
    widths = (7, 24, 24, 24, 16, 22, 6, 9)
    print(" | ".join(f"{c:<{w}}" for c, w in zip(columns, widths)))
    for at_s, copy, live_said, copy_s in cuts:
        fsck = replay_journal(copy)
        seen = disks.mount(copy, copy + ".mnt", read_only=True)
        backups = os.path.join(seen, "data", "backups")
        row = (f"{at_s:.2f}s",
               backup_state(os.path.join(backups, f"backup-{yesterday}"), source),
               backup_state(os.path.join(backups, f"backup-{today}"), source),
               backup_state(os.path.join(backups, ".backup-in-progress"), source),
               last_backup_says(backups), live_said, str(fsck), f"{copy_s * 1000:.0f} ms")
        disks.release(seen)
        print(" | ".join(f"{c:<{w}}" for c, w in zip(row, widths)))
        if not keep:
            os.remove(copy)
    print(FSCK_LEGEND)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", choices=("track", "backup", "all"))
    parser.add_argument("build_dir")
    parser.add_argument("--fix-rate", type=int, default=10)
    parser.add_argument("--backup-mb", type=int, default=200)
    parser.add_argument("--track-cuts", default=TRACK_CUTS_S)
    parser.add_argument("--backup-cuts", default=BACKUP_CUTS_S)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    track_cuts = [float(t) for t in args.track_cuts.split(",")]
    backup_cuts = [float(t) for t in args.backup_cuts.split(",")]
    sys.path.insert(0, E2E)
    program_path, simulator_path = check_prerequisites(args.build_dir)
    # A terminated run still undoes its mounts.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))

    work = tempfile.mkdtemp(prefix="korvalin-power-cut-")
    for part in ("track", "backup"):
        os.makedirs(os.path.join(work, part))
    # The data, yesterday's backup and today's, in every copy.
    copies = copies_folder(work, len(backup_cuts) * (3 * args.backup_mb + TRACK_IMAGE_MB) << 20)
    try:
        if args.what in ("track", "all"):
            with Disks() as disks:
                measure_recording(program_path, simulator_path, os.path.join(work, "track"),
                                  copies, disks, args.fix_rate, track_cuts, args.keep)
        if args.what in ("backup", "all"):
            with Disks() as disks:
                measure_backup(program_path, os.path.join(work, "backup"), copies, disks,
                               args.backup_mb, backup_cuts, args.keep)
    finally:
        for folder in {work, copies}:
            if args.keep:
                print(f"kept: {folder}")
            else:
                shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
