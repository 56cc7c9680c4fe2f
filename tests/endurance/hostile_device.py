#!/usr/bin/python3
"""A hostile receiver against the real program: its resident memory stays
under a fixed bound and its frame loop never stalls.

  hostile_device.py KORVALIN SECONDS OUT_PREFIX

The program runs in Xvfb and auto-connects to a pseudo-terminal published in
the port list. After a short warm-up the script writes, in turn and as fast as
the program reads: random bytes; 10 MB without a LF; lines of invalid UTF-8;
NUL bytes, in short lines and in overlong runs; a flood of short valid
sentences. It samples the process every second and writes OUT_PREFIX.csv and
OUT_PREFIX.png. It fails when the memory grew more than RSS_BOUND_MB over what
it was when the feed began, when a second passed without a frame, or when the
program did not end cleanly on a close.
"""

import os
import sys
import tempfile
import threading
import time
import tty

from endurance import Program, column, mean, plot, verdict, write_csv, write_settings

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from main_window_e2e import Xvfb  # noqa: E402

WARM_UP_S = 3.0
# The reader queues at most 20 000 lines of at most 4 096 bytes (80 MB) and the
# data log keeps 5 000; everything else a hostile device sends is dropped. Twice
# that leaves room for the allocator and the sanitizers' red zones.
RSS_BOUND_MB = 200
# A frame loop that shows nothing new for this long looks frozen to the operator.
FROZEN_S = 2.0
CHUNK = 1 << 16
NO_LF_BYTES = 10 << 20


def with_checksum(body):
    check = 0
    for byte in body.encode("ascii"):
        check ^= byte
    return f"${body}*{check:02X}\r\n".encode("ascii")


def random_bytes():
    while True:
        yield os.urandom(CHUNK)


def no_line_feed():
    while True:
        filler = b"$GPGGA,123519,4807.038,N,01131.000,E,1" * (CHUNK // 38)
        for _ in range(NO_LF_BYTES // len(filler)):
            yield filler
        yield b"\n"


def invalid_utf8():
    line = b"$GPRMC,\xff\xfe,\xc0\x80,A,\xed\xa0\x80*00\r\n"
    while True:
        yield line * (CHUNK // len(line))


def nul_bytes():
    short = b"\0" * 60 + b"\r\n"
    while True:
        yield short * (CHUNK // len(short))
        yield b"\0" * CHUNK


def short_valid_lines():
    lines = b"".join(with_checksum(f"GPGGA,12{i % 60:02d}00,5616.1234,N,04400.5678,E,1,09,0.9,"
                                   "72.0,M,15.0,M,,") for i in range(600))
    while True:
        yield lines


PATTERNS = (("random bytes", random_bytes), ("10 MB without LF", no_line_feed),
            ("invalid UTF-8", invalid_utf8), ("NUL bytes", nul_bytes),
            ("short valid lines", short_valid_lines))


def feed(master, seconds, stop, phases):
    """Each pattern for an equal share of `seconds`, in turn, at full speed;
    appends (start, end, name) of each phase, monotonic clock, to `phases`."""
    phase_s = max(1.0, seconds / len(PATTERNS))
    deadline = time.monotonic() + seconds
    sent = {}
    while time.monotonic() < deadline and not stop.is_set():
        for name, pattern in PATTERNS:
            phase_end = min(deadline, time.monotonic() + phase_s)
            phases.append((time.monotonic(), phase_end, name))
            for chunk in pattern():
                if time.monotonic() >= phase_end or stop.is_set():
                    break
                try:
                    os.write(master, chunk)
                except OSError:
                    return sent
                sent[name] = sent.get(name, 0) + len(chunk)
            if time.monotonic() >= deadline:
                break
    return sent


def run(program_path, seconds, out_prefix):
    with tempfile.TemporaryDirectory() as root, Xvfb() as server:
        master, slave = os.openpty()
        tty.setraw(slave)
        runtime = os.path.join(root, "runtime")
        ports = os.path.join(runtime, "korvalin", "ports")
        os.makedirs(ports, mode=0o700)
        port = os.path.join(ports, f"hostile-{os.getpid()}")
        os.symlink(os.ttyname(slave), port)
        write_settings(root, port, baud_rate=921600)

        program = Program(program_path, root, server, {"XDG_RUNTIME_DIR": runtime})
        stop = threading.Event()
        phases = []
        try:
            time.sleep(WARM_UP_S)
            feed_start = program.rows[-1][0] if program.rows else 0.0
            rss_start = program.rows[-1][1] if program.rows else 0.0
            sent = {}
            feeder = threading.Thread(target=lambda: sent.update(feed(master, seconds, stop, phases)))
            feeder.start()
            feeder.join()
            time.sleep(1.5)  # one more sample after the feed
            silence = program.longest_silence_s()
            status = program.close()
        finally:
            stop.set()
            program.kill()
            os.close(master)
            os.close(slave)

    rows = program.rows
    write_csv(out_prefix + ".csv", rows)
    plot(out_prefix + ".png", rows, f"Hostile device, {seconds:.0f} s after a {WARM_UP_S:.0f} s warm-up")
    peak = max(column(rows, "rss_mb", feed_start), default=rss_start)
    print(f"{'pattern':<20} {'sent MB':>8} {'RSS MB':>7} {'frame CPU ms':>13} "
          f"{'frame wall ms':>14} {'frames/s':>9}")
    for start, end, name in phases:
        # Samples whose second lay wholly inside the phase.
        since, until = start - program.started + 1, end - program.started
        print(f"{name:<20} {sent.get(name, 0) / 1e6:>8.0f} "
              f"{max(column(rows, 'rss_mb', since, until), default=0):>7.0f} "
              f"{mean(column(rows, 'frame_cpu_ms_mean', since, until)):>13.2f} "
              f"{mean(column(rows, 'frame_work_ms_mean', since, until)):>14.2f} "
              f"{mean(column(rows, 'frames', since, until)):>9.1f}")
    print(f"resident memory: {rss_start:.0f} MB when the feed began, peak {peak:.0f} MB "
          f"(+{peak - rss_start:.0f} MB, bound +{RSS_BOUND_MB} MB); "
          f"longest silence {silence:.2f} s")
    print(f"curve: {out_prefix}.csv, {out_prefix}.png")

    failures = []
    if peak - rss_start > RSS_BOUND_MB:
        failures.append(f"memory grew {peak - rss_start:.0f} MB")
    if silence > FROZEN_S:
        failures.append(f"no frame for {silence:.1f} s")
    return verdict(failures, program, status)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(run(sys.argv[1], float(sys.argv[2]), sys.argv[3]))
