#!/usr/bin/env python3
"""nmea-replay on a capture with noise: one CSV row per input line, whatever the
bytes; a missing file or a bad step is an error. Usage: nmea_replay_test.py TOOL"""

import csv
import io
import random
import subprocess
import sys
import tempfile
from pathlib import Path

HEADER = ("line,lat,lon,speed_knots,course_deg,hdop,satellites,fix_kind,"
          "position_outcome,last_jump_m,last_fix_age_s,health")

# 3 MB of random bytes without LF: binary noise as one enormous line.
rng = random.Random(7)
noise = bytes(b if b != 0x0A else 0x00 for b in rng.randbytes(3_000_000))

LINES = [
    b"# a capture's comment line",
    b"$GPRMC,120000,A,5616.1234,N,04400.5678,E,0.5,123.4,010124,,*15\r",
    b"\x00\xff\xfe\x80 binary \x00 noise \xc3",
    noise,
    b"$GPRMC,120000,A,5616.1234,N,04400.5678,E,0.5,123.4,010124,,*16\r",  # damaged
    b"$GPGGA,120004,5626.1234,N,04400.5678,E,1,07,1.1,,,,,,\r",  # 18.5 km north
    b"",
    b"$GPVTG,200.0,T,,M,2.5,N",  # no LF after the last line
]


def run(tool, *args):
    return subprocess.run([tool, *args], capture_output=True, timeout=60)


def main():
    tool = sys.argv[1]
    failures = []

    def check(condition, message):
        if not condition:
            failures.append(message)

    with tempfile.TemporaryDirectory() as folder:
        capture = Path(folder) / "noisy.nmea"
        capture.write_bytes(b"\n".join(LINES))

        result = run(tool, "--step", "1", str(capture))
        check(result.returncode == 0, f"exit code {result.returncode}: {result.stderr!r}")
        text = result.stdout.decode("utf-8")
        check(text.startswith(HEADER + "\n"), "header row")
        rows = list(csv.DictReader(io.StringIO(text)))
        check(len(rows) == len(LINES), f"{len(rows)} rows for {len(LINES)} lines")
        if len(rows) == len(LINES):
            check([r["line"] for r in rows] == [str(i) for i in range(1, len(LINES) + 1)],
                  "line numbers")
            check(rows[0]["lat"] == "" and rows[0]["health"] == "GPS без фикса",
                  f"comment row {rows[0]}")
            fix = rows[1]
            check((fix["lat"], fix["lon"], fix["speed_knots"], fix["course_deg"])
                  == ("56.26872333", "44.00946333", "0.5", "123.4"), f"fix row {fix}")
            check((fix["fix_kind"], fix["position_outcome"], fix["health"])
                  == ("Gps", "Accepted", "GPS в норме"), f"fix row {fix}")
            # Noise and a damaged line leave the fix; its age grows by the step.
            for row in rows[2:5]:
                check(row["lat"] == fix["lat"] and row["position_outcome"] == "Accepted",
                      f"row {row['line']} changed the fix")
            check(float(rows[4]["last_fix_age_s"]) == 3.0, f"age {rows[4]['last_fix_age_s']}")
            jump = rows[5]
            check((jump["position_outcome"], jump["health"], jump["satellites"], jump["hdop"])
                  == ("Jump", "Проблема GPS: возможно РЭБ", "7", "1.1"), f"jump row {jump}")
            check(abs(float(jump["last_jump_m"]) - 18532.5) < 1.0, f"jump {jump['last_jump_m']}")
            last = rows[-1]
            check((last["course_deg"], last["speed_knots"]) == ("200", "2.5"), f"last row {last}")

        default_step = run(tool, str(capture))
        rows = list(csv.DictReader(io.StringIO(default_step.stdout.decode("utf-8"))))
        check(default_step.returncode == 0 and len(rows) == len(LINES), "default step run")
        if len(rows) == len(LINES):
            check(abs(float(rows[4]["last_fix_age_s"]) - 0.3) < 1e-9,
                  f"default step age {rows[4]['last_fix_age_s']}")

        missing = run(tool, str(Path(folder) / "missing.nmea"))
        check(missing.returncode == 1, f"missing file: exit code {missing.returncode}")
        check(b"missing.nmea" in missing.stderr and missing.stdout == b"", "missing file message")

        for args in (["--step", "abc", str(capture)], ["--step", "-1", str(capture)], []):
            bad = run(tool, *args)
            check(bad.returncode == 2 and bad.stderr, f"{args}: exit code {bad.returncode}")

    for failure in failures:
        print("FAIL:", failure)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
