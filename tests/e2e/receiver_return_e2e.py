#!/usr/bin/python3
"""End to end: a receiver that goes away and comes back under another name.

  receiver_return_e2e.py KORVALIN NMEA_SIM SCREENSHOT_PREFIX

Starts the simulator with a private runtime folder, where it publishes its
port, and the program with that port selected (auto-connect is on by default),
and waits for the green "GPS в норме" badge. Then the simulator ends, as a
receiver is unplugged: the badge must leave green, and once the values are
stale the "Судно" card is captured (PREFIX-stale.png). A second simulator is
then started, which publishes its port under a new name; without any input the
program must connect to it and reach "GPS в норме" again (PREFIX-back.png).
After the window is closed as a window manager closes it, the settings file
must name the new port as the selected one.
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
from receiver_e2e import (CRITICAL_BORDER, OK_BORDER, VESSEL_AREA, colour_counts, read_port,
                          wait_for_ok_badge)

# The verdict turns stale 15 s after the last fix.
STALE_WAIT_S = 15 + TIMEOUT_S


def start_simulator(simulator_path, runtime):
    simulator = subprocess.Popen([simulator_path], env={**os.environ, "XDG_RUNTIME_DIR": runtime},
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return simulator, read_port(simulator)


def stop(simulator):
    simulator.terminate()
    simulator.wait(timeout=TIMEOUT_S)


def wait_for_red_badge(conn, window):
    deadline = time.monotonic() + STALE_WAIT_S
    while True:
        counts = colour_counts(conn, window, VESSEL_AREA)
        if counts.get(CRITICAL_BORDER, 0) >= 100 and counts.get(OK_BORDER, 0) == 0:
            return
        if time.monotonic() > deadline:
            raise AssertionError(
                f"the badge did not turn red: red frame {counts.get(CRITICAL_BORDER, 0)}, "
                f"green frame {counts.get(OK_BORDER, 0)}")
        time.sleep(0.2)


def capture(server, path):
    subprocess.run(["import", "-window", "root", path], check=True,
                   env={**os.environ, "DISPLAY": server.name})


def check_return(program_path, simulator_path, prefix):
    with tempfile.TemporaryDirectory() as root, Xvfb() as server:
        runtime = os.path.join(root, "runtime")
        os.makedirs(runtime, mode=0o700)
        first, first_port = start_simulator(simulator_path, runtime)
        second = None
        try:
            settings_dir = os.path.join(root, "data", "settings")
            os.makedirs(settings_dir)
            settings = json.loads(settings_text("Light"))
            settings["selected_port"] = first_port
            with open(os.path.join(settings_dir, "app-state.json"), "w") as f:
                json.dump(settings, f, indent=2)

            env = program_env(root, server.name)
            env["XDG_RUNTIME_DIR"] = runtime
            program = subprocess.Popen([program_path], env=env, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True)
            try:
                conn = xdisplay.Display(server.name)
                window = conn.create_resource_object("window", find_window(server.name, program))
                wait_for_ok_badge(conn, window)

                stop(first)
                # Red only once the values are stale, long after the loss was seen,
                # so the new port appears only after the program has looked.
                wait_for_red_badge(conn, window)
                capture(server, prefix + "-stale.png")

                second, second_port = start_simulator(simulator_path, runtime)
                assert second_port != first_port, second_port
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
        assert state["selected_port"] == second_port, state["selected_port"]


def main(argv):
    if len(argv) != 4:
        raise SystemExit(__doc__)
    check_return(argv[1], argv[2], argv[3])
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
