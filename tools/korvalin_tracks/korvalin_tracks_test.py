#!/usr/bin/env python3
"""korvalin-tracks against data folders written by hand: list, export in the
three formats, history lookup (track files, the day's CSV file in the default
folder and in the one the settings name), the incident journal of a day, how
the data folder is found, and that nothing in the data folder is ever written.
Usage: korvalin_tracks_test.py TOOL"""

import json
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path

# Moscow has kept UTC+3 all year since 2014: local 13:25 is 10:25 UTC.
ZONE = "Europe/Moscow"
NO_HISTORY = "За выбранный день нет записанного трека."
CSV_HEADER = "time,lat,lon,speed_knots,course_deg"
EXPORTS = ("a.gpx", "b.GeoJSON", "c.csv", "d.txt")  # .txt: anything unknown is GPX

# (line in the track file, time as exported, lat, lon, speed text, course text)
TRACK_1 = [
    ('{"at":"2026-05-13T10:25:00Z","position":{"lat":56.3268,"lon":44.0065},'
     '"speed_knots":5.3,"course_deg":271.5}',
     "2026-05-13T10:25:00+00:00", 56.3268, 44.0065, "5.3", "271.5"),
    ('{"at":"2026-05-13T10:26:00.5Z","position":{"lat":56.33,"lon":44.01},'
     '"speed_knots":12.0,"course_deg":null}',
     "2026-05-13T10:26:00.500+00:00", 56.33, 44.01, "12", ""),
]
TRACK_3 = [
    ('{"at":"2026-05-13T15:00:00.123456700+03:00","position":{"lat":-0.5,"lon":45.0}}',
     "2026-05-13T12:00:00.123456700+00:00", -0.5, 45.0, "", ""),
    ("", None, None, None, None, None),
    ("not a point", None, None, None, None, None),
    ('{"at":"2026-05-13T12:30:00Z","position":{"lat":56.000000005,"lon":43.999999995},'
     '"speed_knots":0.1,"course_deg":0.0}',
     "2026-05-13T12:30:00+00:00", 56.000000005, 43.999999995, "0.1", "0"),
]
TRACK_3_NAME = 'A&B "пристань"'

INDEX = {
    "next_id": 4,
    "entries": [
        {"id": 1, "name": "Трек 1", "visible": True, "color_rgba": [0, 220, 90, 255],
         "file": "track-00001.ndjson"},
        {"id": 3, "name": TRACK_3_NAME, "visible": False, "color_rgba": [255, 0, 16, 128],
         "file": "track-00003.ndjson"},
        # No visible and no colour: the defaults; its file was never written.
        {"id": 2, "name": "Пустой\tтрек", "file": "track-00002.ndjson"},
    ],
}

# A day with no track points: only the CSV file knows it (09:00 local).
CSV_DAY = ("2026-05-14.csv",
           f"{CSV_HEADER}\n"
           "garbage line\n"
           "2026-05-14T06:00:00+00:00,56.40000000,44.10000000,4,90\n"
           "2026-05-14 07:00:00Z,56.50000000,44.20000000,,\n")


# The journal of one day: an incident begun and ended, a line cut short by a
# crash, and one that began and never ended.
JOURNAL = ("incidents-2026-05-13.ndjson",
           '{"event":"begin","start":"2026-05-13T11:02:11Z","end":null,"kind":"jump",'
           '"jump_m":503.4,"before":{"lat":56.3268,"lon":44.0065},"after":null,"port":"COM3"}\n'
           '{"event":"end","start":"2026-05-13T11:02:11Z","end":"2026-05-13T11:02:13.5Z",'
           '"kind":"jump","jump_m":503.4,"before":{"lat":56.3268,"lon":44.0065},'
           '"after":{"lat":56.33,"lon":44.01},"port":"COM3"}\n'
           '{"event":"end","start":"2026-05-13T1\n'
           '{"event":"begin","start":"2026-05-13T12:00:00Z","kind":"no_data",'
           '"port":"/dev/tty, \\"USB\\""}\n')
JOURNAL_LINES = [
    "2026-05-13 14:02:11\t2026-05-13 14:02:13\t2 с\tскачок позиции\t503\t"
    "56.32680000 44.00650000\t56.33000000 44.01000000\tCOM3",
    "2026-05-13 15:00:00\tне закончено\t-\tнет данных\t-\t-\t-\t/dev/tty, \"USB\"",
]
JOURNAL_CSV = (
    "start,end,kind,jump_m,before_lat,before_lon,after_lat,after_lon,port\n"
    "2026-05-13T11:02:11+00:00,2026-05-13T11:02:13.500+00:00,jump,503.4,"
    "56.32680000,44.00650000,56.33000000,44.01000000,COM3\n"
    "2026-05-13T12:00:00+00:00,,no_data,,,,,,\"/dev/tty, \"\"USB\"\"\"\n")


def write_journal(root):
    (root / "journal").mkdir(parents=True)
    (root / "journal" / JOURNAL[0]).write_text(JOURNAL[1], encoding="utf-8")


def recorded(track):
    return [row for row in track if row[1] is not None]


def write_library(root):
    tracks = root / "tracks"
    tracks.mkdir(parents=True)
    (tracks / "index.json").write_text(json.dumps(INDEX, ensure_ascii=False, indent=2),
                                       encoding="utf-8")
    for name, track in (("track-00001.ndjson", TRACK_1), ("track-00003.ndjson", TRACK_3)):
        (tracks / name).write_text("".join(row[0] + "\n" for row in track), encoding="utf-8")


def write_daily_csv(folder):
    folder.mkdir(parents=True, exist_ok=True)
    (folder / CSV_DAY[0]).write_text(CSV_DAY[1], encoding="utf-8")


def write_settings(root, csv_folder):
    # "Design" is what an older version wrote; the program upgrades it in memory.
    settings = {"selected_port": "", "baud_rate": 4800,
                "map_center": {"lat": 56.2965, "lon": 43.9361}, "zoom": 90000.0,
                "follow_mode": "VesselCentered", "schematic_overlay_enabled": False,
                "ui_theme": "Design", "auto_track_dir": str(csv_folder)}
    (root / "settings").mkdir(parents=True)
    (root / "settings" / "app-state.json").write_text(json.dumps(settings), encoding="utf-8")


def snapshot(root):
    return {(str(p.relative_to(root)), p.stat().st_size if p.is_file() else -1,
             p.stat().st_mtime_ns) for p in [root, *root.rglob("*")]}


def check_exported_files(out, check):
    points = recorded(TRACK_3)
    gpx_bytes = (out / "a.gpx").read_bytes()
    check(gpx_bytes == (out / "d.txt").read_bytes(), "export: .txt is not GPX")
    check(gpx_bytes.endswith(b"</trkseg></trk></gpx>\n"), "gpx: closing line")
    gpx = ElementTree.fromstring(gpx_bytes)
    check(gpx.findtext("trk/name") == TRACK_3_NAME, "gpx: name")
    gpx_points = [(p.get("lat"), p.get("lon"), p.findtext("time"))
                  for p in gpx.iter("trkpt")]
    check(gpx_points == [(f"{p[2]:.8f}", f"{p[3]:.8f}", p[1]) for p in points],
          f"gpx: points {gpx_points}")
    check(b'A&amp;B &quot;' in gpx_bytes, "gpx: name escaping")

    geojson_text = (out / "b.GeoJSON").read_text(encoding="utf-8")
    check("\n" not in geojson_text, "geojson: one line without a line end")
    feature = json.loads(geojson_text)["features"][0]
    check(feature["properties"]["name"] == TRACK_3_NAME, "geojson: name")
    check(feature["geometry"]["coordinates"] ==
          [[float(f"{p[3]:.8f}"), float(f"{p[2]:.8f}")] for p in points],
          f"geojson: coordinates {feature['geometry']['coordinates']}")
    check('"coordinates":[[45.00000000,-0.50000000],' in geojson_text,
          "geojson: 8 decimals, longitude first")

    csv_text = (out / "c.csv").read_text(encoding="utf-8")
    csv_expected = f"{CSV_HEADER}\n" + "".join(
        f"{p[1]},{p[2]:.8f},{p[3]:.8f},{p[4]},{p[5]}\n" for p in points)
    check(csv_text == csv_expected, f"csv: {csv_text!r}")


def main():
    tool = sys.argv[1]
    failures = []

    def check(condition, message):
        if not condition:
            failures.append(message)

    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        home = scratch / "home"
        (home / "config").mkdir(parents=True)
        # No data folder from the environment, and no display for a dialog.
        base_env = {k: v for k, v in os.environ.items()
                    if k not in ("KORVALIN_DATA_DIR", "DISPLAY", "WAYLAND_DISPLAY")}
        base_env.update(HOME=str(home), XDG_CONFIG_HOME=str(home / "config"), TZ=ZONE)

        def run(*args, env=None):
            result = subprocess.run([tool, *map(str, args)], capture_output=True, timeout=60,
                                    env=env or base_env)
            return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")

        # Root "main" names its CSV folder in the settings; root "plain" uses the default one.
        main_root, plain_root, out = scratch / "main", scratch / "plain", scratch / "out"
        out.mkdir()
        write_library(main_root)
        write_settings(main_root, scratch / "csv-elsewhere")
        write_daily_csv(scratch / "csv-elsewhere")
        # Nearer than anything in the settings' folder: found only if the wrong folder is read.
        decoy = main_root / "tracks-csv"
        decoy.mkdir()
        (decoy / CSV_DAY[0]).write_text(
            f"{CSV_HEADER}\n2026-05-14T06:00:10+00:00,10.00000000,10.00000000,,\n", encoding="utf-8")
        write_library(plain_root)
        write_daily_csv(plain_root / "tracks-csv")
        write_journal(main_root)
        before = snapshot(main_root)

        # --- list ---------------------------------------------------------------
        status, stdout, stderr = run("--data", main_root, "list")
        check(status == 0, f"list: exit {status}: {stderr}")
        expected = [
            ["1", "Трек 1", "yes", "#00dc5aff", "track-00001.ndjson", "2",
             "2026-05-13T10:25:00Z", "2026-05-13T10:26:00.500Z"],
            ["3", TRACK_3_NAME, "no", "#ff001080", "track-00003.ndjson", "2",
             "2026-05-13T12:00:00.123456700Z", "2026-05-13T12:30:00Z"],
            ["2", "Пустой трек", "yes", "#00dc5aff", "track-00002.ndjson", "0", "-", "-"],
        ]
        got = [line.split("\t") for line in stdout.splitlines()]
        check(got == expected, f"list: {got}")

        # --- export -------------------------------------------------------------
        # "last" is track 3: the highest number, not the last entry.
        for name in EXPORTS:
            status, stdout, stderr = run("--data", main_root, "export", "last", out / name)
            check(status == 0, f"export {name}: exit {status}: {stderr}")
            check(stdout == "Экспорт трека №3 выполнен.\n", f"export {name}: {stdout!r}")

        if all((out / name).exists() for name in EXPORTS):
            check_exported_files(out, check)

        status, _, _ = run("--data", main_root, "export", "1", out / "one.csv")
        check(status == 0 and (out / "one.csv").read_text(encoding="utf-8").splitlines()[1:] ==
              [f"{p[1]},{p[2]:.8f},{p[3]:.8f},{p[4]},{p[5]}" for p in TRACK_1],
              f"export 1: exit {status}")
        status, _, stderr = run("--data", main_root, "export", "7", out / "none.gpx")
        check(status == 1 and "трек не найден" in stderr, f"export 7: {status} {stderr}")
        check(not (out / "none.gpx").exists(), "export 7: a file was written")

        # --- at -----------------------------------------------------------------
        hit_1 = "2026-05-13 13:25:00\t56.32680000\t44.00650000"
        hit_csv = "2026-05-14 09:00:00\t56.40000000\t44.10000000"
        # (date, time, exit status, start of the line or part of the message)
        cases = [
            ("2026-05-13", "13:25", 0, hit_1),
            ("2026-05-13", "13:25:30", 0, hit_1),  # 30 s from both: the earlier one
            ("2026-05-13", "15:00:01", 0, "2026-05-13 15:00:00\t-0.50000000\t45.00000000"),
            (" 2026-05-14 ", "09:00:10", 0, hit_csv),  # from the settings' CSV folder
            ("2026-06-01", "12:00", 1, NO_HISTORY),
            ("2026-05-13", "1325", 1, "Время должно быть в формате HH:MM или HH:MM:SS"),
            ("13.05.2026", "13:25", 1, "Дата должна быть в формате YYYY-MM-DD"),
        ]
        for date, time, want_status, want in cases:
            where = f"at {date!r} {time!r}"
            status, stdout, stderr = run("--data", main_root, "at", date, time)
            check(status == want_status, f"{where}: exit {status}: {stderr}")
            if want_status == 0:
                check(stdout.startswith(want + "\t") and stdout.count("\n") == 1,
                      f"{where}: {stdout!r}")
                check(re.search(r"\tUTM 38N: E -?\d+\.\d\d, N -?\d+\.\d\d\n$", stdout),
                      f"{where}: UTM text {stdout!r}")
            else:
                check(stdout == "" and want in stderr, f"{where}: {stderr!r}")

        # --- incidents ----------------------------------------------------------
        status, stdout, stderr = run("--data", main_root, "incidents", "2026-05-13")
        check(status == 0 and stdout.splitlines() == JOURNAL_LINES, f"incidents: {stdout!r}")
        check("1 unreadable lines" in stderr, f"incidents: the cut line {stderr!r}")
        status, stdout, _ = run("--data", main_root, "incidents", "--csv", "2026-05-13")
        check(status == 0 and stdout == JOURNAL_CSV, f"incidents --csv: {stdout!r}")
        status, stdout, stderr = run("--data", main_root, "incidents", "2026-05-12")
        check(status == 0 and stdout == "" and stderr == "", f"a day without: {status} {stderr}")
        status, stdout, stderr = run("--data", main_root, "incidents", "13.05.2026")
        check(status == 1 and "YYYY-MM-DD" in stderr, f"incidents bad date: {status} {stderr}")
        today = subprocess.run(["date", "+%F"], capture_output=True, text=True,
                               env=base_env).stdout.strip()
        today_root = scratch / "today"
        (today_root / "journal").mkdir(parents=True)
        (today_root / "journal" / f"incidents-{today}.ndjson").write_text(
            JOURNAL[1].replace("2026-05-13", today), encoding="utf-8")
        status, stdout, _ = run("--data", today_root, "incidents")
        check(status == 0 and len(stdout.splitlines()) == 2, f"incidents today: {stdout!r}")

        check(snapshot(main_root) == before, "the data folder changed")

        # --- finding the data folder -------------------------------------------
        env = dict(base_env, KORVALIN_DATA_DIR=f"  {plain_root}  ")
        status, stdout, stderr = run("at", "2026-05-14", "09:00", env=env)
        check(status == 0 and stdout.startswith(hit_csv), f"KORVALIN_DATA_DIR: {status} {stderr}")

        status, _, stderr = run("list")
        check(status == 1 and "--data" in stderr, f"no data folder: {status} {stderr}")
        check(not (home / "config" / "korvalin").exists(), "no data folder: config written")
        check(not any(home.rglob("Korvalin")), "no data folder: a default folder made")

        roaming = home / "config" / "korvalin"
        roaming.mkdir()
        (roaming / "korvalin-data-path.json").write_text(
            json.dumps({"data_root": str(plain_root)}), encoding="utf-8")
        status, stdout, stderr = run("list")
        check(status == 0 and len(stdout.splitlines()) == 3, f"roaming config: {status} {stderr}")

        # --- folders the program would change on opening ------------------------
        empty = scratch / "empty"
        empty.mkdir()
        status, _, stderr = run("--data", empty, "list")
        check(status == 1 and "tracks" in stderr, f"no tracks folder: {status} {stderr}")
        check(not any(empty.iterdir()), "no tracks folder: something was created")

        broken = scratch / "broken"
        (broken / "tracks").mkdir(parents=True)
        (broken / "tracks" / "index.json").write_text("{not json", encoding="utf-8")
        for args in (["list"], ["export", "last", out / "x.gpx"], ["at", "2026-05-13", "13:25"]):
            status, _, stderr = run("--data", broken, *args)
            check(status == 1 and "index.json" in stderr, f"bad index {args}: {status} {stderr}")
        check(sorted(p.name for p in (broken / "tracks").iterdir()) == ["index.json"],
              "bad index: set aside")

        # A program killed mid-save leaves an unnamed track file and index.tmp; the
        # tool leaves both where they are (a running program may be saving right
        # now) and still exports the track by its number. A hand-edited name that
        # leads outside the tracks folder is never read.
        busy = scratch / "busy"
        write_library(busy)
        index = json.loads((busy / "tracks" / "index.json").read_text(encoding="utf-8"))
        index["entries"].append({"id": 8, "name": "Вне папки", "visible": True,
                                "color_rgba": [0, 220, 90, 255], "file": "../../outside.ndjson"})
        (busy / "tracks" / "index.json").write_text(json.dumps(index, ensure_ascii=False),
                                                    encoding="utf-8")
        (scratch / "outside.ndjson").write_text(TRACK_1[0][0] + "\n", encoding="utf-8")
        (busy / "tracks" / "track-00004.ndjson").write_text(TRACK_1[1][0] + "\n", encoding="utf-8")
        (busy / "tracks" / "index.tmp").write_text("{", encoding="utf-8")
        busy_before = snapshot(busy)
        status, stdout, stderr = run("--data", busy, "list")
        rows = [line.split("\t") for line in stdout.splitlines()]
        check(status == 1 and "outside.ndjson" in stderr, f"busy list: {status} {stderr}")
        check([row[0] for row in rows] == ["1", "3", "2", "8", "4"], f"busy list: {rows}")
        check(rows[3][5:] == ["?", "?", "?"] and rows[4][5] == "1", f"busy list: {rows}")
        status, _, stderr = run("--data", busy, "export", "4", out / "four.csv")
        check(status == 0 and (out / "four.csv").read_text(encoding="utf-8").count("\n") == 2,
              f"busy export 4: {status} {stderr}")
        status, _, stderr = run("--data", busy, "export", "8", out / "eight.csv")
        check(status == 1 and not (out / "eight.csv").exists(), f"busy export 8: {status} {stderr}")
        status, stdout, _ = run("--data", busy, "at", "2026-05-13", "13:25")
        check(status == 0 and stdout.startswith(hit_1), f"busy at: {status} {stdout!r}")
        check(snapshot(busy) == busy_before, "busy: the data folder changed")

        # --- command line -------------------------------------------------------
        status, stdout, _ = run("--help")
        check(status == 0 and stdout.startswith("usage:"), f"--help: {status}")
        bad = [[], ["list", "x"], ["export", "1"], ["at", "2026-05-13"], ["frobnicate"],
               ["--data"], ["--data", "", "list"], ["--colour", "list"],
               ["incidents", "2026-05-13", "x"], ["incidents", "--csv", "--csv"],
               ["incidents", "-c"], ["--data", main_root, "export", "x1", out / "y"]]
        for args in bad:
            status, stdout, stderr = run(*args)
            check(status == 2 and stdout == "" and stderr, f"{args}: exit {status}")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
