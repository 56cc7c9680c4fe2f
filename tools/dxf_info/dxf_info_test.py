#!/usr/bin/env python3
"""dxf-info on real drawings in each coordinate mode, with the default and a
given reference; on files it cannot read; on bad command lines.
Usage: dxf_info_test.py TOOL SAMPLE_FOLDER"""

import json
import subprocess
import sys
import tempfile
from pathlib import Path

START_CENTRE = (56.2965, 43.9361)


def run(tool, *args):
    return subprocess.run([tool, *map(str, args)], capture_output=True, timeout=60)


def main():
    tool, samples = sys.argv[1], Path(sys.argv[2])
    failures = []

    def check(condition, message):
        if not condition:
            failures.append(message)

    # (file, reference or None for the default, mode, polylines, points, texts)
    cases = [
        ("polyline_smooth.dxf", None, "Local", 1, 6, 0),
        ("polyline_smooth.dxf", (-33.5, 151.25), "Local", 1, 6, 0),
        ("POLI-ALL210_12.DXF", None, "Geographic", 30, 111, 0),
        ("text-fancy.dxf", None, "Utm", 0, 0, 2),
    ]
    for name, reference, mode, polylines, points, texts in cases:
        where = f"{name} {reference}"
        args = ["--ref", f"{reference[0]},{reference[1]}"] if reference else []
        result = run(tool, *args, samples / name)
        check(result.returncode == 0, f"{where}: exit {result.returncode}: {result.stderr!r}")
        if result.returncode != 0:
            continue
        summary = json.loads(result.stdout)
        centre = reference or START_CENTRE
        check(summary["name"] == Path(name).stem, f"{where}: name {summary['name']}")
        check(summary["coordinate_mode"] == mode, f"{where}: mode {summary['coordinate_mode']}")
        check(summary["reference"] == {"lat": centre[0], "lon": centre[1]}, f"{where}: reference")
        counts = (summary["polylines"], summary["points"], summary["texts"])
        check(counts == (polylines, points, texts), f"{where}: counts {counts}")
        layers = summary["layers"]
        check(sum(l["polylines"] for l in layers) == polylines, f"{where}: layer polylines")
        check(sum(l["points"] for l in layers) == points, f"{where}: layer points")
        check(all(c.startswith("#") and len(c) == 9 for l in layers for c in l["colors"]),
              f"{where}: colours as #rrggbbaa")
        first = summary["first_points"]
        check(len(first) == min(points, 5), f"{where}: first points")
        bounds = summary["bounds"]
        check(all(bounds["south"] <= p["lat"] <= bounds["north"] and
                  bounds["west"] <= p["lon"] <= bounds["east"] for p in first),
              f"{where}: first points inside the bounds")
        if mode == "Local":
            mid = ((bounds["south"] + bounds["north"]) / 2, (bounds["west"] + bounds["east"]) / 2)
            check(abs(mid[0] - centre[0]) < 1e-9 and abs(mid[1] - centre[1]) < 1e-9,
                  f"{where}: bounds {bounds} not centred on the reference")

    with tempfile.TemporaryDirectory() as folder:
        cp1251 = Path(folder) / "cp1251.dxf"
        cp1251.write_bytes("  0\nTEXT\n  1\nБерег\n".encode("cp1251"))
        result = run(tool, cp1251)
        check(result.returncode == 1, f"not UTF-8: exit {result.returncode}")
        check(result.stdout == b"", "not UTF-8: nothing on standard output")
        check("UTF-8" in result.stderr.decode("utf-8"), f"not UTF-8: {result.stderr!r}")

        result = run(tool, Path(folder) / "missing.dxf")
        check(result.returncode == 1, f"missing file: exit {result.returncode}")

    sample = samples / "polyline_smooth.dxf"
    for args in ([], ["--ref", "95,0", sample], ["--ref", "56.3", sample], ["--ref"], ["a", "b"]):
        result = run(tool, *args)
        check(result.returncode == 2, f"{args}: exit {result.returncode}")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
