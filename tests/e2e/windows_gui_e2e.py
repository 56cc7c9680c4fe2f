#!/usr/bin/python3
"""The program built for Windows, under wine in a private Xvfb server, with the
receiver simulator on COM5.

  windows_gui_e2e.py KORVALIN_EXE KORVALIN NMEA_SIM PREFIX SCREENSHOT
      makes a fresh wine prefix in PREFIX with DejaVu in its Fonts folder (wine
      ships no font with Cyrillic letters), starts the simulator and enters its
      pseudo-terminal in wine's port table as COM5, saves COM5 as the selected
      port in a fresh data folder, starts the Windows program KORVALIN_EXE and
      waits until the health badge in "Судно" turns to "GPS в норме" (its green
      frame and fill, no red). Saves a screenshot, closes the window as a window
      manager does and checks the exit status and that COM5 is still the
      selected port.
      The Linux program KORVALIN, run the same way, draws the reference: the
      "Судно" heading and the badge must come out pixel for pixel the same on
      Windows, which they do only with the same faces from the same font files
      and the Cyrillic glyphs in them.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

from main_window_e2e import TIMEOUT_S, Xvfb, run_until_closed, settings_text
from receiver_e2e import check_receiver, grab, read_port, wait_for_ok_badge

DEJAVU = "/usr/share/fonts/truetype/dejavu"
FONT_FILES = ("DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf")
COM_PORT = "COM5"
# "Судно" and its badge (window coordinates at content scale 1).
HEADING_AREA = (14, 170, 300, 75)


def wine_env(prefix, display_name=None):
    env = dict(os.environ)
    # mscoree and mshtml off: a new prefix would otherwise offer to download the
    # .NET and HTML runtimes. winemenubuilder off: it would copy every
    # Start-menu shortcut into the host's own menu.
    env.update({"WINEPREFIX": prefix, "WINEDEBUG": "-all",
                "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
                "LIBGL_ALWAYS_SOFTWARE": "1"})
    if display_name:
        env["DISPLAY"] = display_name
    else:
        env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def make_prefix(prefix, env):
    shutil.rmtree(prefix, ignore_errors=True)
    subprocess.run(["wineboot", "--init"], env=env, check=True, capture_output=True)
    fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
    for name in FONT_FILES:
        shutil.copy(os.path.join(DEJAVU, name), fonts)


def set_com_port(env, pty):
    # Wine reads its port table when its server starts.
    subprocess.run(["wine", "reg", "add", r"HKLM\Software\Wine\Ports", "/v", COM_PORT,
                    "/d", pty, "/f"], env=env, check=True, capture_output=True)
    subprocess.run(["wineserver", "--kill"], env=env)  # fails when it has ended already
    subprocess.run(["wineserver", "--wait"], env=env)


def write_settings(data_dir, **changes):
    """The settings of a data folder whose selected port is COM5."""
    settings_dir = os.path.join(data_dir, "settings")
    os.makedirs(settings_dir, exist_ok=True)
    settings = {**json.loads(settings_text("Light")), "selected_port": COM_PORT, **changes}
    with open(os.path.join(settings_dir, "app-state.json"), "w") as f:
        json.dump(settings, f, indent=2)


def selected_port(data_dir):
    with open(os.path.join(data_dir, "settings", "app-state.json")) as f:
        return json.load(f)["selected_port"]


def run_with_receiver(program_path, simulator_path, prefix, screenshot, data_env=None):
    """Runs program_path under wine in the existing prefix, with the simulator as
    COM5, until the badge is green; then closes it. data_env: KORVALIN_DATA_DIR,
    or None to let the program find its data folder itself. Returns the pixels
    of HEADING_AREA."""
    with tempfile.TemporaryDirectory() as root, Xvfb() as server:
        runtime = os.path.join(root, "runtime")
        os.makedirs(runtime, mode=0o700)
        simulator = subprocess.Popen([simulator_path], env={**os.environ, "XDG_RUNTIME_DIR": runtime},
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        env = wine_env(prefix, server.name)
        if data_env:
            env["KORVALIN_DATA_DIR"] = data_env
        try:
            set_com_port(env, os.path.realpath(read_port(simulator)))

            def look(conn, window):
                wait_for_ok_badge(conn, window)
                subprocess.run(["import", "-window", "root", screenshot], check=True,
                               env={**os.environ, "DISPLAY": server.name})
                return grab(conn, window, HEADING_AREA)

            return run_until_closed(program_path, env, server.name, look, launcher=("wine",))
        finally:
            subprocess.run(["wineserver", "--kill"], env=env)
            simulator.terminate()
            simulator.wait(timeout=TIMEOUT_S)


def check_windows_program(program_path, simulator_path, prefix, screenshot):
    """The pixels of HEADING_AREA once the badge is green, in a fresh prefix."""
    make_prefix(prefix, wine_env(prefix))
    with tempfile.TemporaryDirectory() as root:
        data_dir = os.path.join(root, "data")
        write_settings(data_dir)
        # Z: is wine's drive for the host's root.
        heading = run_with_receiver(program_path, simulator_path, prefix, screenshot,
                                    data_env="Z:" + data_dir)
        assert selected_port(data_dir) == COM_PORT, selected_port(data_dir)
    return heading


def main(argv):
    if len(argv) != 6:
        raise SystemExit(__doc__)
    windows_program, linux_program, simulator, prefix, screenshot = argv[1:]
    if not os.path.exists(windows_program) or not shutil.which("wine"):
        print("The Windows build or wine is missing, skipping")
        sys.exit(77)
    with tempfile.TemporaryDirectory() as folder:
        reference = check_receiver(linux_program, simulator, os.path.join(folder, "linux.png"),
                                   None, look=lambda conn, window: grab(conn, window, HEADING_AREA))
    heading = check_windows_program(windows_program, simulator, prefix, screenshot)
    differing = sum(1 for i in range(0, len(heading), 4) if heading[i:i + 3] != reference[i:i + 3])
    assert differing == 0, f"{differing} pixels of the heading and badge differ from Linux's"
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
