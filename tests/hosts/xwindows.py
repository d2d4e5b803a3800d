"""Windows on an X display as a user meets them, for the host tests driven
from Python (jalv_host.py, ardour/editor_checks.py): the window tree as
xwininfo lists it, windows used only once they are mapped and have stayed
put, xdotool, screen grabs with Pillow, and the plug-in's right-click menu.
"""

import os
import re
import select
import subprocess
import time


# The rows of the plug-in's right-click menu over empty space (no
# description): undo, redo, copy, paste, presets, oversampling, level
# matching, then "Scale" and "Module count" last. The C++ hosts say it in
# hostwindow.h.
MENU_ROWS = 9


def start_display(start, env, size):
    """Starts Xvfb through start(args, name, pass_fds=...) (the caller's own
    process keeper) on a number from 100 up, never :0, and sets
    env["DISPLAY"]: a JUCE plug-in loaded with no DISPLAY (the headless
    Ardour sessions of ardour_host, run beside these tests) joins ":0.0",
    and is ended by Xlib when that display goes; Xvfb's own -displayfd
    search would start at 0. A number another server takes first makes
    that Xvfb end, and the next is tried."""
    for n in range(100, 200):
        if os.path.exists("/tmp/.X%d-lock" % n) or os.path.exists("/tmp/.X11-unix/X%d" % n):
            continue
        read, write = os.pipe()
        start(["Xvfb", ":%d" % n, "-displayfd", str(write), "-screen", "0", "%dx%dx24" % size,
               "-nolisten", "tcp", "-noreset"], "xvfb", pass_fds=(write,))
        os.close(write)
        number = b""
        end = time.time() + 20
        while not number.endswith(b"\n") and time.time() < end:
            if not select.select([read], [], [], 1)[0]:
                continue
            chunk = os.read(read, 16)
            if not chunk:
                break  # it ended: another server took :n first
            number += chunk
        os.close(read)
        if number.endswith(b"\n"):
            env["DISPLAY"] = ":" + number.decode().strip()
            return
    raise RuntimeError("Xvfb did not start")


class Display:
    """One X display, named by env["DISPLAY"]."""

    def __init__(self, env):
        self.env = env

    def xdo(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True)

    def pointer(self):
        out = subprocess.run(["xdotool", "getmouselocation", "--shell"], env=self.env, check=True,
                             capture_output=True, text=True).stdout
        values = dict(line.split("=") for line in out.split())
        return int(values["X"]), int(values["Y"])

    def windows(self, root="-root"):
        """(id, name, width, height, x, y, depth) of every window, or of
        every window inside the one whose id is given."""
        where = ["-root"] if root == "-root" else ["-id", str(root)]
        # xwininfo fails when a window goes while it walks the tree (a program
        # starting or closing): it is asked again.
        for _ in range(20):
            run = subprocess.run(["xwininfo", *where, "-tree"], env=self.env,
                                 capture_output=True, text=True)
            if run.returncode == 0:
                break
            time.sleep(0.05)
        else:
            raise RuntimeError("xwininfo failed: " + run.stderr)
        out = run.stdout
        found = []
        for line in out.splitlines():
            m = re.match(r'^(\s+)(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\)).*?\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$', line)
            if m:
                found.append((m.group(2), m.group(3) or "", int(m.group(4)), int(m.group(5)),
                              int(m.group(6)), int(m.group(7)), len(m.group(1))))
        return found

    def waitfor(self, find, what, seconds=15):
        end = time.time() + seconds
        while time.time() < end:
            found = find()
            if found:
                return found
            time.sleep(0.1)
        raise RuntimeError("timed out waiting for " + what)

    def steady(self, find, what, hold=0.6, seconds=30):
        """What find() returns once it has stayed the same a while: a host
        lays a window out after showing it (jalv puts its menu bar above the
        editor a moment later, GTK sizes a dialog after mapping it), later
        on a busy machine."""
        where, since = None, time.time()
        end = time.time() + seconds
        while time.time() < end:
            now = find()
            if now != where:
                where, since = now, time.time()
            elif where is not None and time.time() - since >= hold:
                return where
            time.sleep(0.1)
        raise RuntimeError("timed out waiting for " + what + " to stay put")

    def focused(self):
        """The window that has the keyboard focus, as xdotool names it."""
        return subprocess.run(["xdotool", "getwindowfocus"], env=self.env, capture_output=True,
                              text=True).stdout.strip() or "no window"

    def viewable(self, window):
        out = subprocess.run(["xwininfo", "-id", str(window)], env=self.env, capture_output=True,
                             text=True).stdout
        return "IsViewable" in out

    def onscreen(self, match, what, seconds=30):
        """The first window that match() takes, once it is mapped and has
        stayed put: a window is listed before it is mapped, and focusing or
        measuring it then fails or misleads."""
        return self.steady(lambda: next((w for w in self.windows() if match(w) and self.viewable(w[0])), None),
                           what, hold=0.3, seconds=seconds)

    def click_for(self, x, y, button, match, what, tries=3, seconds=10):
        """Clicks at (x, y) and returns the window match() takes once it is
        on the screen and has stayed put (onscreen). When none comes within
        `seconds` it clicks again, as a user would, at most `tries` clicks in
        all, and logs where the keyboard focus was each time."""
        for click in range(1, tries + 1):
            self.xdo("mousemove", x, y, "click", button)
            try:
                return self.onscreen(match, what, seconds=seconds)
            except RuntimeError:
                if click == tries:
                    raise
                print("INFO  waited %d s for %s after click %d (the focus is on %s); clicked again"
                      % (seconds, what, click, self.focused()), flush=True)

    def grab(self, x, y, w, h):
        from PIL import ImageGrab
        return ImageGrab.grab(xdisplay=self.env["DISPLAY"]).crop((x, y, x + w, y + h)).convert("RGB")

    def choose(self, x, y, rows, row, item):
        """Chooses from the plug-in's right-click menu: a right-click at x, y
        (a spot with no description, so that the menu's rows are its
        commands only: `rows` of them), the submenu in row `row` from the
        bottom (1 = the last), and its item `item` from the top (0 = the
        first) or, when negative, from the bottom (-1 = the last). The rows
        of a menu and its submenus are one height, measured from the menu's
        size (its separators and border add a few pixels)."""
        # JUCE closes its menu as soon as another program's window takes the
        # focus. A host can do that a moment after it is asked, as GTK does
        # for a window whose dialog has just closed, and the menu then goes
        # as it opens; a user right-clicks again.
        menu = self.click_for(x, y, 3, lambda w: w[1] == "menu", "the right-click menu")
        rowheight = menu[3] / rows
        rowy = menu[5] + menu[3] - int((row - 0.5) * rowheight)
        self.xdo("mousemove", menu[4] + menu[2] // 2, rowy)
        sub = self.onscreen(lambda w: w[1] == "menu" and w[0] != menu[0], "the submenu")
        if item >= 0:
            itemy = sub[5] + int((item + 0.5) * rowheight)
        else:
            itemy = sub[5] + sub[3] - int((-item - 0.5) * rowheight)
        # Along the row into the submenu first, so that the pointer crosses
        # no other row of the menu (each would open its own submenu).
        self.xdo("mousemove", sub[4] + sub[2] // 2, rowy, "sleep", 0.2,
                 "mousemove", sub[4] + sub[2] // 2, itemy, "sleep", 0.3)
        # JUCE's menus now and then let the first click on an item pass (they
        # poll the mouse's state); a user then clicks again.
        for _ in range(3):
            self.xdo("click", 1)
            try:
                return self.waitfor(lambda: not [w for w in self.windows() if w[1] == "menu" and self.viewable(w[0])],
                                    "the menu to close", seconds=2)
            except RuntimeError:
                pass
        raise RuntimeError("the menu stayed open after three clicks on its item")
