#!/usr/bin/python3
"""End-to-end checks of the built program in a private Xvfb server.

  main_window_e2e.py window  KORVALIN SCREENSHOT {Light|Dark} [no-fonts]
      starts the program with a fresh data folder (and a settings file with the
      given theme), waits for the window, checks the areas' colours, saves a
      screenshot, closes the window as a window manager does and checks the
      exit status and the files written. With no-fonts, fontconfig knows no
      font at all and the program must fall back to ImGui's built-in one.
  main_window_e2e.py placement KORVALIN
      moves and resizes the window, closes it, starts again: the window comes
      back where it was left, at that size.
  main_window_e2e.py data-dir-failure KORVALIN
      points the data folder below a regular file: the program must fail with
      the data-folder message and, with no dialog program, create no window at all.
"""

import json
import os
import subprocess
import sys
import tempfile
import time

from Xlib import X, display as xdisplay, protocol

TIMEOUT_S = 30

# Area fills, light and dark, and a point inside each (window coordinates at
# content scale 1).
AREAS = {
    "top bar": ((5, 5), (248, 250, 252), (22, 28, 40)),
    "left pane": ((5, 200), (242, 246, 251), (28, 34, 48)),
    "map pane": ((1000, 400), (236, 242, 250), (19, 26, 34)),
}

# A settings file with the required members only.
def settings_text(theme):
    return json.dumps({
        "selected_port": "COM1",
        "baud_rate": 4800,
        "map_center": {"lat": 56.2965, "lon": 43.9361},
        "zoom": 90000.0,
        "follow_mode": "VesselCentered",
        "schematic_overlay_enabled": False,
        "ui_theme": theme,
    }, indent=2)


class Xvfb:
    """A private X server; the display number comes from -displayfd."""

    def __init__(self, screen="1600x1000"):
        self.screen = screen

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{self.screen}x24",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise SystemExit("Xvfb did not start")
        self.name = ":" + number
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()


def program_env(root, display_name):
    env = dict(os.environ)
    env.update({
        "KORVALIN_DATA_DIR": os.path.join(root, "data"),
        "HOME": os.path.join(root, "home"),
        "XDG_CONFIG_HOME": os.path.join(root, "config"),
        "XDG_DATA_HOME": os.path.join(root, "share"),
        "LIBGL_ALWAYS_SOFTWARE": "1",
    })
    env.pop("WAYLAND_DISPLAY", None)
    if display_name:
        env["DISPLAY"] = display_name
    else:
        env.pop("DISPLAY", None)
    os.makedirs(env["HOME"], exist_ok=True)
    return env


def find_window(display_name, program):
    """Window id of the mapped "Korvalin" window, waiting for it to appear."""
    deadline = time.monotonic() + TIMEOUT_S
    while time.monotonic() < deadline:
        if program.poll() is not None:
            raise AssertionError(f"program ended before showing its window: {program.returncode}")
        found = subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Korvalin$"],
            env={**os.environ, "DISPLAY": display_name}, capture_output=True, text=True)
        ids = found.stdout.split()
        if ids:
            return int(ids[0])
        time.sleep(0.1)
    raise AssertionError("no Korvalin window appeared")


def pixel(conn, window, x, y):
    origin = window.translate_coords(conn.screen().root, 0, 0)
    image = conn.screen().root.get_image(-origin.x + x, -origin.y + y, 1, 1, X.ZPixmap, 0xFFFFFFFF)
    blue, green, red = image.data[0], image.data[1], image.data[2]
    return (red, green, blue)


def wait_for_areas(conn, window, dark):
    """The first frames take a moment in software OpenGL; wait for the fills."""
    deadline = time.monotonic() + TIMEOUT_S
    while True:
        seen = {name: pixel(conn, window, *at) for name, (at, _, _) in AREAS.items()}
        wanted = {name: (dark_fill if dark else light_fill)
                  for name, (_, light_fill, dark_fill) in AREAS.items()}
        if seen == wanted:
            return
        if time.monotonic() > deadline:
            raise AssertionError(f"area colours {seen}, expected {wanted}")
        time.sleep(0.1)


def close_like_a_window_manager(conn, window):
    protocols = conn.intern_atom("WM_PROTOCOLS")
    delete = conn.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(
        window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    conn.flush()


def window_geometry(conn, window):
    origin = window.translate_coords(conn.screen().root, 0, 0)
    geometry = window.get_geometry()
    return (-origin.x, -origin.y, geometry.width, geometry.height)


def run_until_closed(program_path, env, server_name, act, cwd=None, launcher=()):
    """Starts the program (through launcher, such as wine), calls act(conn, window),
    closes the window, waits for exit."""
    program = subprocess.Popen([*launcher, program_path], env=env, cwd=cwd,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        conn = xdisplay.Display(server_name)
        window = conn.create_resource_object("window", find_window(server_name, program))
        result = act(conn, window)
        close_like_a_window_manager(conn, window)
        _, stderr = program.communicate(timeout=TIMEOUT_S)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
    assert program.returncode == 0, f"exit status {program.returncode}: {stderr}"
    return result


def check_window(program_path, screenshot, theme, no_fonts):
    dark = theme == "Dark"
    with tempfile.TemporaryDirectory() as root, Xvfb() as server:
        settings_dir = os.path.join(root, "data", "settings")
        os.makedirs(settings_dir)
        with open(os.path.join(settings_dir, "app-state.json"), "w") as f:
            f.write(settings_text(theme))
        workdir = os.path.join(root, "cwd")
        os.makedirs(workdir)

        env = program_env(root, server.name)
        if no_fonts:
            empty_config = os.path.join(root, "fonts.conf")
            with open(empty_config, "w") as f:
                f.write('<?xml version="1.0"?><fontconfig></fontconfig>')
            env["FONTCONFIG_FILE"] = empty_config

        def look(conn, window):
            geometry = window.get_geometry()
            assert (geometry.width, geometry.height) == (1440, 900), \
                f"inner size {geometry.width} x {geometry.height}"
            wait_for_areas(conn, window, dark)
            subprocess.run(["import", "-window", "root", screenshot], check=True,
                           env={**os.environ, "DISPLAY": server.name})

        run_until_closed(program_path, env, server.name, look, cwd=workdir)

        # The closing save wrote the settings file.
        with open(os.path.join(settings_dir, "app-state.json")) as f:
            state = json.load(f)
        for member in ("selected_port", "baud_rate", "map_center", "zoom", "follow_mode",
                       "schematic_overlay_enabled", "map_backdrop", "dxf_path", "dxf_layers",
                       "vessel_model", "auto_connect_enabled", "auto_track_enabled",
                       "autostart_enabled", "ui_theme", "auto_track_dir", "next_id"):
            assert member in state, f"app-state.json lacks {member}"
        assert state["ui_theme"] == theme, state["ui_theme"]
        assert state["map_backdrop"] == theme, state["map_backdrop"]

        # ImGui's memory lives in the per-user config folder, not the current one.
        assert os.path.isfile(os.path.join(root, "config", "korvalin", "imgui.ini"))
        assert os.listdir(workdir) == [], os.listdir(workdir)


def check_placement(program_path):
    wanted = (40, 30, 1200, 800)
    with tempfile.TemporaryDirectory() as root, Xvfb() as server:
        env = program_env(root, server.name)

        def move_and_resize(conn, window):
            window.configure(x=wanted[0], y=wanted[1], width=wanted[2], height=wanted[3])
            conn.sync()
            deadline = time.monotonic() + TIMEOUT_S
            while window_geometry(conn, window) != wanted:
                assert time.monotonic() < deadline, window_geometry(conn, window)
                time.sleep(0.05)
            # Let the program see the change before it is asked to close.
            wait_for_areas(conn, window, dark=False)

        run_until_closed(program_path, env, server.name, move_and_resize)
        # Kept with ImGui's memory, not in the data folder.
        assert os.path.isfile(os.path.join(root, "config", "korvalin", "main-window.txt"))
        placed = run_until_closed(program_path, env, server.name, window_geometry)
        assert placed == wanted, f"placed at {placed}, left at {wanted}"


def check_small_screen(program_path, screenshot):
    """A 1024 x 700 screen: the window fits it at the first start, and again
    when the saved placement is one from a larger screen."""
    with tempfile.TemporaryDirectory() as root, Xvfb("1024x700") as server:
        env = program_env(root, server.name)
        saved = os.path.join(root, "config", "korvalin", "main-window.txt")

        def fits(conn, window, keep_screenshot=False):
            wait_for_areas(conn, window, dark=False)
            x, y, width, height = window_geometry(conn, window)
            assert x >= 0 and y >= 0 and x + width <= 1024 and y + height <= 700, (
                f"window at {(x, y, width, height)} on a 1024 x 700 screen")
            # The message line along the bottom is on screen.
            bottom_bar = pixel(conn, window, 5, height - 5)
            assert bottom_bar == AREAS["top bar"][1], f"bottom edge {bottom_bar}"
            if keep_screenshot:
                subprocess.run(["import", "-window", "root", screenshot], check=True,
                               env={**os.environ, "DISPLAY": server.name})

        run_until_closed(program_path, env, server.name, fits)
        with open(saved, "w") as f:
            f.write("300 200 1440 900 0\n")
        run_until_closed(program_path, env, server.name,
                         lambda conn, window: fits(conn, window, keep_screenshot=True))


def check_data_dir_failure(program_path):
    with tempfile.TemporaryDirectory() as root, Xvfb() as server:
        blocker = os.path.join(root, "blocker")
        with open(blocker, "w") as f:
            f.write("a file, not a folder")
        env = program_env(root, server.name)
        env["KORVALIN_DATA_DIR"] = os.path.join(blocker, "data")
        # No dialog program to show the failure in (startup_e2e.py has one).
        env["PATH"] = os.path.join(root, "no-programs")

        # Every window, hidden helper windows included, is created on the root.
        conn = xdisplay.Display(server.name)
        conn.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        conn.sync()
        result = subprocess.run([program_path], env=env, capture_output=True, text=True,
                                timeout=TIMEOUT_S)
        conn.sync()
        created = []
        while conn.pending_events():
            event = conn.next_event()
            if event.type == X.CreateNotify:
                created.append(event.window.id)

        assert result.returncode != 0, "exit status 0"
        assert result.stderr.startswith("создание каталога данных приложения: "), result.stderr
        assert result.stderr.count("\n") == 1 and result.stderr.endswith("\n"), result.stderr
        assert created == [], f"windows created: {created}"


def main(argv):
    if len(argv) in (5, 6) and argv[1] == "window":
        check_window(argv[2], argv[3], argv[4], argv[5:] == ["no-fonts"])
    elif len(argv) == 3 and argv[1] == "placement":
        check_placement(argv[2])
    elif len(argv) == 4 and argv[1] == "small-screen":
        check_small_screen(argv[2], argv[3])
    elif len(argv) == 3 and argv[1] == "data-dir-failure":
        check_data_dir_failure(argv[2])
    else:
        raise SystemExit(__doc__)
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
