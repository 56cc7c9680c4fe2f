#!/usr/bin/env python3
"""The far end of COM5 for the Windows tests under wine.

Opens a pseudo-terminal, writes its path into FOLDER/ready (for the wine
prefix's port table) and carries out the commands a test writes into FOLDER: a file NAME.cmd whose first
line is the command, answered by NAME.reply (both made whole by a rename).

  send     the bytes after the first line go out on the line; reply "ok"
  cook     the terminal gets cooked settings (9600 7E2, canonical, echo), so a
           test can see that opening the port replaces them; reply "ok"
  settings reply the terminal's settings as "key=value" lines

Runs until killed.
  com_port_relay.py FOLDER
"""
import os
import pty
import sys
import termios
import time
import tty

POLL_SECONDS = 0.005

SPEEDS = {getattr(termios, name): int(name[1:]) for name in dir(termios)
          if name.startswith("B") and name[1:].isdigit()}
CHARACTER_SIZES = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}


def write_whole(path, data):
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def cook(fd):
    iflag, oflag, cflag, lflag, ispeed, ospeed, cc = termios.tcgetattr(fd)
    cflag = (cflag & ~termios.CSIZE) | termios.CS7 | termios.PARENB | termios.CSTOPB
    iflag |= termios.ICRNL | termios.IXON
    oflag |= termios.OPOST
    lflag |= termios.ICANON | termios.ECHO | termios.ISIG | termios.IEXTEN
    termios.tcsetattr(fd, termios.TCSANOW,
                      [iflag, oflag, cflag, lflag, termios.B9600, termios.B9600, cc])


def settings(fd):
    iflag, oflag, cflag, lflag, ispeed, ospeed, _ = termios.tcgetattr(fd)

    def flag(word, bit):
        return 1 if word & bit else 0
    values = {
        "ispeed": SPEEDS.get(ispeed, -1), "ospeed": SPEEDS.get(ospeed, -1),
        "csize": CHARACTER_SIZES[cflag & termios.CSIZE],
        "parenb": flag(cflag, termios.PARENB), "cstopb": flag(cflag, termios.CSTOPB),
        "crtscts": flag(cflag, termios.CRTSCTS),
        "ixon": flag(iflag, termios.IXON), "ixoff": flag(iflag, termios.IXOFF),
        "icrnl": flag(iflag, termios.ICRNL), "istrip": flag(iflag, termios.ISTRIP),
        "icanon": flag(lflag, termios.ICANON), "echo": flag(lflag, termios.ECHO),
        "isig": flag(lflag, termios.ISIG), "opost": flag(oflag, termios.OPOST),
    }
    return "".join(f"{key}={value}\n" for key, value in values.items()).encode()


def main():
    folder = sys.argv[1]
    master, slave = pty.openpty()
    tty.setraw(slave)
    os.set_blocking(master, False)
    write_whole(os.path.join(folder, "ready"), os.ttyname(slave).encode())
    # The relay keeps the slave open, so the line's settings outlive every open
    # and close of the port by the test.
    while True:
        try:
            os.read(master, 65536)  # what an echoing terminal sends back
        except BlockingIOError:
            pass
        commands = sorted(n for n in os.listdir(folder) if n.endswith(".cmd"))
        for name in commands:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                command, _, payload = f.read().partition(b"\n")
            if command == b"send":
                os.set_blocking(master, True)
                while payload:
                    payload = payload[os.write(master, payload):]
                os.set_blocking(master, False)
                reply = b"ok"
            elif command == b"cook":
                cook(slave)
                reply = b"ok"
            elif command == b"settings":
                reply = settings(slave)
            else:
                reply = b"unknown command " + command
            write_whole(path[:-len(".cmd")] + ".reply", reply)
            os.unlink(path)
        if not commands:
            time.sleep(POLL_SECONDS)


if __name__ == "__main__":
    main()
