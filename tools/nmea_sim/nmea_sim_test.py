#!/usr/bin/env python3
"""korvalin-nmea-sim takes its published link away however it ends: at the end
of a replay, on SIGINT, SIGTERM and SIGHUP. The link's name carries the process
id. With --fix-rate it sends that many fixes a second; with --truth it writes where
the vessel is at every fix, silent or not. With --tcp it serves every client
connected and publishes no terminal; with --udp it sends datagrams.
Usage: nmea_sim_test.py SIMULATOR"""

import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time
import tty
from pathlib import Path

# Generous: a stop is seen within a tenth of a second; this only guards a hang.
EXIT_WAIT_S = 20

CAPTURE = (b"$GPRMC,120000,A,5616.1234,N,04400.5678,E,0.5,123.4,010124,,*15\r\n"
           b"$GPRMC,120001,A,5616.1235,N,04400.5678,E,0.5,123.4,010124,,*14\r\n")


def start_printing(simulator, runtime_dir, *args):
    """The simulator and the first line it printed."""
    env = dict(os.environ, XDG_RUNTIME_DIR=str(runtime_dir))
    process = subprocess.Popen([simulator, *args], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=env)
    return process, process.stdout.readline().decode("utf-8").strip()


def start(simulator, runtime_dir, *args):
    process, link = start_printing(simulator, runtime_dir, *args)
    return process, Path(link)


def fixes_in(link, seconds):
    """RMC sentences read from the port in `seconds`."""
    fd = os.open(link, os.O_RDONLY | os.O_NOCTTY)
    try:
        tty.setraw(fd)
        data = b""
        deadline = time.monotonic() + seconds
        while (left := deadline - time.monotonic()) > 0:
            if select.select([fd], [], [], left)[0]:
                data += os.read(fd, 65536)
        return data.count(b"RMC,")
    finally:
        os.close(fd)


def stop(process):
    process.terminate()
    process.wait(timeout=EXIT_WAIT_S)
    process.stdout.close()
    process.stderr.close()


def received(sockets, seconds):
    """Bytes each socket received in `seconds`."""
    data = {s: b"" for s in sockets}
    deadline = time.monotonic() + seconds
    while (left := deadline - time.monotonic()) > 0:
        for s in select.select(sockets, [], [], left)[0]:
            data[s] += s.recv(65536)
    return [data[s] for s in sockets]


def check_network(simulator, runtime, check):
    process, text = start_printing(simulator, runtime, "--tcp", "0", "--fix-rate", "10")
    check(text.startswith("tcp://127.0.0.1:"), f"--tcp 0 printed {text}")
    port = int(text.rsplit(":", 1)[1])
    clients = [socket.create_connection(("127.0.0.1", port)) for _ in range(2)]
    for got in received(clients, 2.0):
        check(got.count(b"RMC,") >= 10 and got.endswith(b"\r\n"),
              f"--tcp: a client got {got[:80]!r}")
    for client in clients:
        client.close()
    stop(process)
    check(not (runtime / "korvalin" / "ports").exists() or
          not any((runtime / "korvalin" / "ports").iterdir()), "--tcp published a terminal")

    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.bind(("127.0.0.1", 0))
    udp_port = listener.getsockname()[1]
    process, text = start_printing(simulator, runtime, "--udp", f"127.0.0.1:{udp_port}",
                                   "--fix-rate", "10")
    check(text == f"udp://:{udp_port}", f"--udp printed {text}")
    listener.settimeout(EXIT_WAIT_S)
    datagram, _ = listener.recvfrom(65536)
    check(datagram.startswith(b"$GPRMC,") and datagram.count(b"\r\n") == 3,
          f"--udp: one fix a datagram, got {datagram!r}")
    listener.close()
    stop(process)


def main():
    simulator = sys.argv[1]
    failures = []

    def check(condition, message):
        if not condition:
            failures.append(message)

    with tempfile.TemporaryDirectory() as folder:
        runtime = Path(folder)
        ports = runtime / "korvalin" / "ports"
        capture = runtime / "two-fixes.nmea"
        capture.write_bytes(CAPTURE)

        endings = [
            ("SIGINT", signal.SIGINT, ()),
            ("SIGTERM", signal.SIGTERM, ()),
            ("SIGHUP", signal.SIGHUP, ()),
            ("SIGTERM with a port name", signal.SIGTERM, ("--port-name", "gps")),
            ("end of the replay", None, ("--replay", str(capture), "--rate", "20")),
        ]
        for name, stop, args in endings:
            process, link = start(simulator, runtime, *args)
            prefix = "gps" if "--port-name" in args else "sim"
            check(link == ports / f"{prefix}-{process.pid}", f"{name}: published as {link}")
            check(link.is_symlink(), f"{name}: no link while running")
            if stop is not None:
                process.send_signal(stop)
            try:
                code = process.wait(timeout=EXIT_WAIT_S)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                check(False, f"{name}: still running")
                continue
            stderr = process.stderr.read().decode("utf-8", "replace")
            check(code == 0, f"{name}: exit code {code}: {stderr}")
            check(not os.path.lexists(link), f"{name}: {link} left behind")
            process.stdout.close()
            process.stderr.close()

        # 1 Hz would give two or three; the bound leaves room for a slow start.
        process, link = start(simulator, runtime, "--fix-rate", "10")
        fixes = fixes_in(link, 2.0)
        check(fixes >= 12, f"--fix-rate 10: {fixes} fixes in 2 s")
        process.terminate()
        process.wait(timeout=EXIT_WAIT_S)
        process.stdout.close()
        process.stderr.close()

        # Silent from the start: nothing on the port, yet the truth goes on.
        truth = runtime / "truth.csv"
        process, link = start(simulator, runtime, "--fix-rate", "10", "--silent-after", "0",
                              "--silent-for", "100", "--truth", str(truth))
        fixes = fixes_in(link, 2.0)
        process.terminate()
        process.wait(timeout=EXIT_WAIT_S)
        process.stdout.close()
        process.stderr.close()
        rows = [line.split(",") for line in truth.read_text().splitlines()]
        check(fixes == 0, f"--silent-after 0: {fixes} fixes sent")
        check(len(rows) >= 12 and all(len(row) == 5 for row in rows),
              f"--truth: {len(rows)} rows, the first {rows[:1]}")
        check(rows and abs(float(rows[-1][3]) - 8.0) < 1e-6, f"--truth speed: {rows[-1:]}")

        check_network(simulator, runtime, check)

        left = sorted(p.name for p in ports.iterdir()) if ports.exists() else []
        check(left == [], f"links left in the ports folder: {left}")

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
