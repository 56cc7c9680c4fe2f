#!/usr/bin/python3
"""End to end: a receiver on the network, as an NMEA multiplexer on TCP.

  network_receiver_e2e.py KORVALIN NMEA_SIM SCREENSHOT_PREFIX

Starts the simulator serving on a free TCP port of the loopback, and the
program with "tcp://127.0.0.1:PORT" as its saved source (auto-connect is on by
default); it must reach the green "GPS в норме" badge (PREFIX-ok.png). The
simulator then ends, as a gateway restarts: the badge must leave green. A new
simulator on the same port must be taken back without any input and the badge
turn green again (PREFIX-back.png). After the window is closed as a window
manager closes it, the settings file still names the network source.
"""

import json
import os
import subprocess
import sys
import tempfile
import time

from Xlib import display as xdisplay

from main_window_e2e import (TIMEOUT_S, Xvfb, close_like_a_window_manager, find_window,
                             program_env, settings_text)
from receiver_e2e import OK_BORDER, VESSEL_AREA, colour_counts, wait_for_ok_badge
from receiver_return_e2e import capture, stop

# "GPS в норме" lasts 4 s past the last fix.
NOT_OK_WAIT_S = 4 + TIMEOUT_S


def start_server(simulator_path, port):
    simulator = subprocess.Popen([simulator_path, "--tcp", str(port)], stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True)
    source = simulator.stdout.readline().strip()
    assert source.startswith("tcp://127.0.0.1:"), f"the simulator printed {source!r}"
    return simulator, source


def wait_until_not_green(conn, window):
    deadline = time.monotonic() + NOT_OK_WAIT_S
    while colour_counts(conn, window, VESSEL_AREA).get(OK_BORDER, 0) > 0:
        if time.monotonic() > deadline:
            raise AssertionError("the badge stayed green with the server gone")
        time.sleep(0.2)


def check_network_receiver(program_path, simulator_path, prefix):
    with tempfile.TemporaryDirectory() as root, Xvfb() as server:
        first, source = start_server(simulator_path, 0)
        port = int(source.rsplit(":", 1)[1])
        second = None
        try:
            settings_dir = os.path.join(root, "data", "settings")
            os.makedirs(settings_dir)
            settings = json.loads(settings_text("Light"))
            settings["selected_port"] = source
            with open(os.path.join(settings_dir, "app-state.json"), "w") as f:
                json.dump(settings, f, indent=2)

            program = subprocess.Popen([program_path], env=program_env(root, server.name),
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                conn = xdisplay.Display(server.name)
                window = conn.create_resource_object("window", find_window(server.name, program))
                wait_for_ok_badge(conn, window)
                capture(server, prefix + "-ok.png")

                stop(first)
                wait_until_not_green(conn, window)
                second, again = start_server(simulator_path, port)
                assert again == source, again
                wait_for_ok_badge(conn, window)
                capture(server, prefix + "-back.png")
                close_like_a_window_manager(conn, window)
                _, stderr = program.communicate(timeout=TIMEOUT_S)
            finally:
                if program.poll() is None:
                    program.kill()
                    program.wait()
            assert program.returncode == 0, f"exit status {program.returncode}: {stderr}"
        finally:
            for simulator in (first, second):
                if simulator and simulator.poll() is None:
                    stop(simulator)

        with open(os.path.join(settings_dir, "app-state.json")) as f:
            state = json.load(f)
        assert state["selected_port"] == source, state["selected_port"]


def main(argv):
    if len(argv) != 4:
        raise SystemExit(__doc__)
    check_network_receiver(argv[1], argv[2], argv[3])
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
