#!/usr/bin/python3
"""The editor inside a real LV2 host and in the Standalone app, driven alike.

jalv.gtk3 (Debian's LV2 host, which embeds the plug-in's X11 window through
suil) runs the built LV2 bundle on a JACK server of our own (dummy backend,
private name), the Standalone app runs beside it, both on a virtual display
of our own. Checked:

* the editor's first frame is the same in both windows;
* one table of gestures, made with xdotool's pointer as a mouse makes them
  (relative steps with pauses), gives the same plug-in state in both hosts
  after every gesture: jalv's saved state (File > Save) against the state
  the Standalone keeps when its window is closed. Some rows also say what
  the state must be. The table runs twice: on an idle machine and with both
  cores kept busy;
* no JUCE assertion in either host's output from start to close.

Usage: jalv_host.py LV2_BUNDLE STANDALONE XCLOSEWINDOW [--rate HZ] [--idle-only]
                    [--shots FOLDER]
Exit code 77 (CTest's skip) when jalv, jackd or xdotool is missing.
"""

import argparse
import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import xwindows

URI = "https://framewright.example/plugins/zorvath"
EDITOR_WIDTH = 152
EDITOR_HEIGHT = 534  # module count 4 at UI scale 1
TYPE_DC, TYPE_PEAK = 11, 17
LIST_ROW = {TYPE_DC: 12, TYPE_PEAK: 19}  # rows of the type list
SECOND_VALUE_TYPES = {TYPE_PEAK}
NUM_SLOTS = 8


def juce_base64(text):
    """The bytes of juce::MemoryBlock::toBase64Encoding's text."""
    size, _, chars = text.partition(".")
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    data = bytearray(int(size))
    pos = 0
    for c in chars:
        value = table.find(c)
        if value < 0:
            continue
        for bit in range(6):
            if value >> bit & 1 and (pos + bit) // 8 < len(data):
                data[(pos + bit) // 8] |= 1 << ((pos + bit) % 8)
        pos += 6
    return bytes(data)


def statetext(blob):
    return blob.split(b"\0", 1)[0].decode()


def livepreset(text):
    """The working preset the plug-in plays from its state text: slots as
    (value, type, second value or None), module count, A/B, oversampling,
    and the other working preset as `other`."""
    fields = text.split("\n")
    ab = int(fields[1])
    at = 3
    presets = []
    for _ in range(2):
        slots = []
        for _ in range(NUM_SLOTS):
            value, kind = float(fields[at]), int(fields[at + 1])
            at += 2
            second = None
            if kind in SECOND_VALUE_TYPES:
                second = float(fields[at])
                at += 1
            slots.append((value, kind, second))
        presets.append(dict(slots=slots, gain=float(fields[at]), wet=float(fields[at + 1]),
                            count=int(fields[at + 2])))
        at += 3
    live = presets[ab]
    live.update(ab=ab, oversampling=fields[at] == "1", other=presets[1 - ab])
    return live


def die_with_parent():
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Session(xwindows.Display):
    """A virtual display, a JACK server and the programs under test, with a
    home of their own; everything started is stopped by close()."""

    def __init__(self, bundle, standalone, closer):
        self.bundle, self.standalone, self.closer = bundle, standalone, closer
        self.tmp = tempfile.mkdtemp(prefix="zorvath-jalv-")
        self.processes = []
        self.logs = []
        self.saves = 0
        xwindows.Display.__init__(self, dict(os.environ))
        home = os.path.join(self.tmp, "home")
        os.makedirs(home)
        self.env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local/share"),
                        LIBGL_ALWAYS_SOFTWARE="1", LV2_PATH=os.path.dirname(os.path.abspath(bundle)),
                        JACK_NO_AUDIO_RESERVATION="1", NO_AT_BRIDGE="1")
        self.jack = "zorvath-test-%d" % os.getpid()
        self.env["JACK_DEFAULT_SERVER"] = self.jack

    def start(self, args, log, **kw):
        path = os.path.join(self.tmp, "%s-%d.log" % (log, len(self.logs)))
        self.logs.append(path)
        out = open(path, "w")
        # Each in a group of its own (stopped with its children), and told to
        # go should this script be killed outright (a CTest timeout).
        p = subprocess.Popen(args, env=self.env, stdout=out, stderr=subprocess.STDOUT,
                             start_new_session=True, preexec_fn=die_with_parent, **kw)
        self.processes.append(p)
        return p

    def stop(self, p, wait=5):
        if p.poll() is None:
            os.killpg(p.pid, signal.SIGTERM)
            try:
                p.wait(wait)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()

    def close(self):
        for p in reversed(self.processes):
            self.stop(p)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def output(self, log):
        """Everything the programs started under this log name printed."""
        text = ""
        for path in self.logs:
            if os.path.basename(path).startswith(log + "-"):
                with open(path, errors="replace") as f:
                    text += f.read()
        return text

    # -- the display ---------------------------------------------------------
    def display(self):
        xwindows.start_display(self.start, self.env, (1280, 900))
        # The atoms the Standalone's close test needs, as a desktop has them.
        subprocess.run([self.closer, "--intern"], env=self.env, check=True)

    def editor(self, left, right):
        """Top-left corner of the editor's window between x = left and right:
        the deepest window of the editor's width there."""
        def find():
            inside = [w for w in self.windows() if w[2] == EDITOR_WIDTH and left <= w[4] < right]
            return max(inside, key=lambda w: w[6])[4:6] if inside else None
        return self.steady(find, "an editor window between x %d and %d" % (left, right))

    def drawn(self, x, y):
        """Waits until the editor at x, y shows its picture: a click before
        its first frame is not taken (nobody can see what to click)."""
        self.waitfor(lambda: len(self.grab(x, y, EDITOR_WIDTH, EDITOR_HEIGHT).getcolors(1 << 16) or []) > 50,
                     "the editor's first frame at %d,%d" % (x, y))


def jalvwindow(s):
    """jalv's top-level window: "Zorvath", or "Zorvath - PRESET" once a
    preset was chosen from its Presets menu."""
    return [w for w in s.windows() if (w[1] == "Zorvath" or w[1].startswith("Zorvath - ")) and w[4] < 400][0]


class Jalv:
    """jalv.gtk3 with the plug-in's own window, at the left of the screen."""

    def __init__(self, s):
        self.s = s
        self.process = s.start(["jalv.gtk3", URI], "jalv")
        self.x, self.y = s.editor(0, 400)
        s.drawn(self.x, self.y)

    def menu(self, item):
        """Clicks item 0 (Save) or 1 (Quit) of jalv's File menu with the
        pointer. The items are measured from the menu's popup once it is on
        the screen."""
        s = self.s
        top = jalvwindow(s)
        s.xdo("mousemove", top[4] + 15, top[5] + 12, "click", 1)
        popup = s.onscreen(lambda w: w[1] == "jalv.gtk3" and w[6] == 5 and w[3] > 20, "jalv's File menu")
        s.xdo("mousemove", popup[4] + 45, popup[5] + popup[3] * (2 * item + 1) // 4, "click", 1)

    def state(self):
        self.menu(0)  # Save
        return self.save()

    def save(self):
        """Fills in jalv's Save State dialog once it is open, and reads the
        state jalv saved."""
        s = self.s
        s.saves += 1  # a new folder for every save, whichever jalv makes it
        folder = os.path.join(s.tmp, "jalv-state-%d" % s.saves)
        dialog = s.onscreen(lambda w: w[1] == "Save State", "jalv's Save State dialog")
        _, _, w, h, dx, dy, _ = dialog
        s.xdo("windowfocus", "--sync", int(dialog[0], 16))
        s.xdo("key", "ctrl+a")
        s.xdo("type", "--delay", 2, folder)
        time.sleep(0.2)
        s.xdo("mousemove", dx + w - 50, dy + h - 24, "click", 1)  # Save
        path = os.path.join(folder, "state.ttl")

        def saved():
            if not os.path.exists(path):
                return None
            m = re.search(r'StateString> "([^"]+)"', open(path).read())
            return m.group(1) if m else None
        encoded = s.waitfor(saved, "jalv's state.ttl")
        return statetext(juce_base64(encoded))

    def close(self):
        self.menu(1)  # Quit
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.s.stop(self.process)


class Standalone:
    """The Standalone app at the right of the screen. Its state is read by
    closing it (it saves then); it is started afresh and restores it."""

    def __init__(self, s):
        self.s = s
        self.process = None

    def open(self):
        if self.process is not None and self.process.poll() is None:
            return
        s = self.s
        self.process = s.start([s.standalone], "standalone")
        self.x, self.y = s.editor(400, 1280)
        s.drawn(self.x, self.y)

    def state(self):
        s = self.s
        top = [w for w in s.windows() if w[1] == "Zorvath" and w[4] >= 400][0]
        # The title bar's close button, drawn by JUCE: the app saves its
        # state when it is closed this way. On a busy machine a click can
        # pass unseen (the button once stayed open for 15 s); a user then
        # clicks again.
        for attempt in range(2):
            s.xdo("mousemove", top[4] + top[2] - 14, top[5] + 12, "click", 1)
            try:
                self.process.wait(15)
                break
            except subprocess.TimeoutExpired:
                if attempt == 1:
                    raise RuntimeError("the Standalone did not close from its title bar's button")
                print("INFO  the Standalone was still open 15 s after a click on its close button; clicked again",
                      flush=True)
        settings = open(os.path.join(s.env["XDG_CONFIG_HOME"], "Zorvath.settings")).read()
        encoded = re.search(r'name="filterState" val="([^"]+)"', settings).group(1)
        return statetext(juce_base64(encoded))


# -- the gestures, in editor coordinates at UI scale 1 (module count 4) -------
def row(list_row):
    """Centre of a row of the open type list."""
    return 52 + (list_row + 0.5) / 22 * (78 * 4 + 69)


def drag(s, ox, oy, x, y, steps, dx, dy, pause=0.05):
    """A press, steps of relative motion as a mouse makes them, a release."""
    args = ["mousemove", ox + x, oy + y, "mousedown", 1]
    for _ in range(steps):
        args += ["mousemove_relative", "--", dx, dy, "sleep", pause]
    s.xdo(*args, "mouseup", 1)


def click(s, ox, oy, x, y, button=1, repeat=1):
    s.xdo("mousemove", ox + x, oy + y, "click", "--repeat", repeat, "--delay", 80, button)


def choose(s, ox, oy, slot_y, kind):
    click(s, ox, oy, 40, slot_y)
    time.sleep(1.0)
    click(s, ox, oy, 80, row(LIST_ROW[kind]))


# The right-click menu on empty space (the word mark): "Scale" and "Module
# count" its last two rows.
MENU_AT = (12, 300)
MENU_ROWS = xwindows.MENU_ROWS
SCALE_ROW, COUNT_ROW = 2, 1


def module_count_menu(s, ox, oy, count):
    """Right-click, "Module count", then the count in its submenu, found on
    the screen wherever the menus open."""
    s.choose(ox + MENU_AT[0], oy + MENU_AT[1], MENU_ROWS, COUNT_ROW, count - 1)


def slot1(value=None, kind=None):
    def check(p):
        v, k, _ = p["slots"][0]
        return (value is None or abs(v - value) < 0.006) and (kind is None or k == kind)
    return check


# Each row: name, gesture(session, editor x, editor y), check of the live
# preset (or None). A row leaves the pointer where a user would leave it.
GESTURES = [
    ("type list: DC into slot 1",
     lambda s, x, y: choose(s, x, y, 103, TYPE_DC), slot1(0.5, TYPE_DC)),
    # The drag that once went the wrong way in jalv on a busy machine.
    ("knob up 60 px from its left edge",
     lambda s, x, y: drag(s, x, y, 82, 100, 20, 0, -3), slot1(0.8)),
    # A second drag pressed before the host has handed the window the first
    # one's release: the pointer must not be put back under it.
    ("knob down 40 px, at once up 60 px from another spot",
     lambda s, x, y: (drag(s, x, y, 100, 120, 10, 0, 4, pause=0.01),
                      drag(s, x, y, 82, 100, 20, 0, -3)), slot1(0.9)),
    ("knob down from its right edge",
     lambda s, x, y: drag(s, x, y, 134, 110, 12, 0, 2), slot1(0.78)),
    ("knob up and right from its lower edge",
     lambda s, x, y: drag(s, x, y, 100, 125, 8, 1, -3), slot1(0.94)),
    ("wheel down three notches",
     lambda s, x, y: click(s, x, y, 100, 103, button=5, repeat=3), lambda p: p["slots"][0][0] < 0.93),
    ("double-click reset",
     lambda s, x, y: click(s, x, y, 100, 103, repeat=2), slot1(0.5)),
    ("type list: Peak into slot 2",
     lambda s, x, y: choose(s, x, y, 181, TYPE_PEAK), lambda p: p["slots"][1][1] == TYPE_PEAK),
    ("Peak: right and up",
     lambda s, x, y: drag(s, x, y, 100, 181, 12, 3, -2), lambda p: p["slots"][1][2] > 0.05),
    ("module swap by drag",
     lambda s, x, y: drag(s, x, y, 40, 103, 13, 0, 6), slot1(kind=TYPE_PEAK)),
    ("dry/wet knob down",
     lambda s, x, y: drag(s, x, y, 57, 412, 10, 0, 5), lambda p: p["wet"] < 0.8),
    ("HQ",
     lambda s, x, y: click(s, x, y, 74, 7), lambda p: not p["oversampling"]),
    ("copy to B",
     lambda s, x, y: click(s, x, y, 85, 27), lambda p: p["other"] == {k: p[k] for k in p["other"]}),
    ("A/B",
     lambda s, x, y: click(s, x, y, 121, 27), lambda p: p["ab"] == 1),
    ("menu: module count 5",
     lambda s, x, y: module_count_menu(s, x, y, 5), lambda p: p["count"] == 5),
]


def busy(n):
    return [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(n)]


def missing_tools():
    return [t for t in ("jalv.gtk3", "jackd", "xdotool", "xwininfo", "Xvfb") if shutil.which(t) is None]


def save_failure_screen(s, shots):
    """The screen at a failure, into the folder given with --shots."""
    if shots:
        os.makedirs(shots, exist_ok=True)
        s.grab(0, 0, 1280, 900).save(os.path.join(shots, "failure.png"))
        print("the screen at the failure: " + os.path.join(shots, "failure.png"))


def verdict(failures, started, success):
    """Prints the time taken and the failures, or `success`; the exit code."""
    print("%.0f s" % (time.time() - started))
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print(success)
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bundle")
    parser.add_argument("standalone")
    parser.add_argument("closer")
    parser.add_argument("--rate", default="48000")
    parser.add_argument("--idle-only", action="store_true")
    parser.add_argument("--shots", help="a folder for a screenshot of a failure")
    args = parser.parse_args()

    missing = missing_tools()
    if missing:
        print("skipped: not installed: %s (tools/install-deps.sh installs them)" % " ".join(missing))
        return 77

    # A SIGTERM (CTest stopping the test) still stops everything started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    s = Session(args.bundle, args.standalone, args.closer)
    failures = []
    started = time.time()
    try:
        s.display()
        s.start(["jackd", "-n", s.jack, "-d", "dummy", "-r", args.rate, "-p", "256"], "jackd")
        time.sleep(1.0)
        jalv = Jalv(s)
        app = Standalone(s)
        app.open()

        # The first frame, the pointer away from both windows.
        s.xdo("mousemove", 1270, 890)
        time.sleep(1.5)
        from PIL import ImageChops
        a = s.grab(jalv.x, jalv.y, EDITOR_WIDTH, EDITOR_HEIGHT)
        b = s.grab(app.x, app.y, EDITOR_WIDTH, EDITOR_HEIGHT)
        differ = sum(1 for p in ImageChops.difference(a, b).getdata() if max(p) > 2)
        print("first frame: %d of %d pixels differ" % (differ, EDITOR_WIDTH * EDITOR_HEIGHT))
        if differ > 0:
            failures.append("first frame: %d pixels differ" % differ)

        for loaded in (False,) if args.idle_only else (False, True):
            if loaded:
                # Both hosts start the second pass afresh, at the defaults.
                jalv.close()
                jalv = Jalv(s)
                s.stop(app.process)
                os.remove(os.path.join(s.env["XDG_CONFIG_HOME"], "Zorvath.settings"))
            load = busy(2) if loaded else []
            try:
                for name, gesture, check in GESTURES:
                    what = "%s (%s)" % (name, "both cores busy" if loaded else "idle")
                    app.open()
                    gesture(s, jalv.x, jalv.y)
                    time.sleep(0.5)
                    gesture(s, app.x, app.y)
                    time.sleep(0.5)
                    s.xdo("mousemove", 1270, 890)
                    mine, theirs = jalv.state(), app.state()
                    outcome = "same" if mine == theirs else "DIFFERENT"
                    if mine == theirs and check is not None and not check(livepreset(mine)):
                        outcome = "same, but not as it should be"
                    print("%-62s %s" % (what, outcome))
                    if outcome != "same":
                        failures.append(what)
                        print("   jalv:       %s" % livepreset(mine))
                        print("   Standalone: %s" % livepreset(theirs))
            finally:
                for p in load:
                    p.kill()
                    p.wait()
        jalv.close()
        if app.process is not None:
            s.stop(app.process)

        for log in ("jalv", "standalone"):
            text = s.output(log)
            if "JUCE Assertion failure" in text:
                failures.append("a JUCE assertion in %s's output" % log)
                print(text)
    except Exception:
        # What the screen showed, for whoever reads the failure.
        save_failure_screen(s, args.shots)
        for w in s.windows():
            if w[2] > 20:
                print("window", w)
        raise
    finally:
        s.close()

    return verdict(failures, started, "jalv and the Standalone agree")


if __name__ == "__main__":
    sys.exit(main())
