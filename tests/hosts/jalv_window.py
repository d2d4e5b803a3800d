#!/usr/bin/python3
"""The plug-in's window inside jalv.gtk3 (an LV2 host that embeds it through
suil), as jalv_host.py runs it: a virtual display, a JACK server and a home
of its own. Checked:

* jalv keeps its keys: Ctrl+S opens jalv's Save dialog with jalv's window
  focused, and again after a type chosen from the list and a knob drag in
  the editor, the pointer still over it (the state saved so shows the drag);
* every scale of the right-click menu, up and down again: the editor's
  window is the scaled size, all of it inside jalv's window and on the
  screen, and a click on the quality switch at its scaled place toggles it
  (the state jalv saves says so);
* the scale chosen last is there when jalv opens the window again;
* no JUCE assertion in jalv's output.

Usage: jalv_window.py LV2_BUNDLE XCLOSEWINDOW [--shots FOLDER]
Exit code 77 (CTest's skip) when jalv, jackd or xdotool is missing.
"""

import argparse
import math
import os
import signal
import sys
import time

import jalv_host as jh

# The menu's scales on this display (1280 x 900, rendering scale 1): the
# design height 534 times each fits, 1.75 would not.
SCALES = [1.0, 1.25, 1.5]
QUALITY = (74, 7)  # the quality switch, in design pixels


class Window(jh.Jalv):
    """jalv.gtk3 with the plug-in's window at whatever scale it opens."""

    def __init__(self, s):
        self.s = s
        self.process = s.start(["jalv.gtk3", jh.URI], "jalv")
        self.top = s.onscreen(lambda w: w[1] == "Zorvath" and w[4] < 400, "jalv's window")
        self.editor()

    def editor(self, height=None, atleast=False, seconds=30):
        """The editor's window (the deepest in jalv's, once it has stayed
        put and drawn; `height` pixels tall when given, or at least that
        with `atleast`): x, y, w, h."""
        s = self.s

        def find():
            self.top = next(w for w in s.windows() if w[0] == self.top[0])
            # (GTK keeps a few 1-pixel windows in there too.)
            inside = [w for w in s.windows(self.top[0]) if w[2] >= 100]
            if not inside:
                return None
            deepest = max(inside, key=lambda w: w[6])
            if height is not None and (deepest[3] < height if atleast else deepest[3] != height):
                return None
            return deepest[4], deepest[5], deepest[2], deepest[3]
        self.x, self.y, self.w, self.h = s.steady(find, "the editor's window in jalv", seconds=seconds)
        s.waitfor(lambda: len(s.grab(self.x, self.y, self.w, self.h).getcolors(1 << 20) or []) > 50,
                  "the editor drawn")
        return self.x, self.y, self.w, self.h

    def focus(self):
        """jalv's window gets the keyboard, as a click on its title bar gives
        it (there is no window manager here)."""
        self.s.xdo("windowfocus", "--sync", int(self.top[0], 16))

    def state(self, keys=True):
        """The state jalv saves; with keys, File > Save is asked for with
        Ctrl+S typed wherever the pointer is."""
        s = self.s
        if keys:
            s.xdo("key", "--clearmodifiers", "ctrl+s")
            state = self.save()
        else:
            state = jh.Jalv.state(self)
        # The dialog covers the editor until it has gone.
        s.waitfor(lambda: not [w for w in s.windows() if w[1] == "Save State" and s.viewable(w[0])],
                  "jalv's Save State dialog to close")
        return state


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bundle")
    parser.add_argument("closer")
    parser.add_argument("--shots", help="a folder for a screenshot of a failure")
    args = parser.parse_args()

    missing = jh.missing_tools()
    if missing:
        print("skipped: not installed: %s (tools/install-deps.sh installs them)" % " ".join(missing))
        return 77

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    s = jh.Session(args.bundle, None, args.closer)
    failures = []
    started = time.time()

    def check(ok, what):
        print("%s  %s" % ("PASS" if ok else "FAIL", what))
        if not ok:
            failures.append(what)

    try:
        s.display()
        s.start(["jackd", "-n", s.jack, "-d", "dummy", "-r", "48000", "-p", "256"], "jackd")
        time.sleep(1.0)
        jalv = Window(s)

        # Keys with jalv's window focused, the editor not touched yet.
        jalv.focus()
        s.xdo("key", "--clearmodifiers", "ctrl+s")
        dialog = s.onscreen(lambda w: w[1] == "Save State", "jalv's Save State dialog")
        check(True, "Ctrl+S opens jalv's Save dialog with its window focused")
        s.xdo("windowfocus", "--sync", int(dialog[0], 16), "key", "Escape")
        s.waitfor(lambda: not [w for w in s.windows() if w[1] == "Save State" and s.viewable(w[0])],
                  "the Save dialog to close")

        # A type from the list and a knob drag; the pointer ends on the knob.
        jalv.focus()
        jh.choose(s, jalv.x, jalv.y, 103, jh.TYPE_DC)
        jh.drag(s, jalv.x, jalv.y, 82, 100, 20, 0, -3)
        time.sleep(0.5)
        slot = jh.livepreset(jalv.state())["slots"][0]
        check(slot[1] == jh.TYPE_DC and abs(slot[0] - 0.8) < 0.006,
              "Ctrl+S, typed with the pointer over the editor after clicks and a drag there, saves: "
              "slot 1 %s at %.3f (DC at 0.8 wanted)" % (slot[1], slot[0]))

        # Every scale, up and down again.
        now = 0
        jalv.focus()
        quality = jh.livepreset(jalv.state())["oversampling"]
        for target in (1, 2, 1, "reopen", 0):
            if target == "reopen":
                jalv.close()
                jalv = Window(s)
                check(jalv.h == math.floor(534 * SCALES[now]),
                      "jalv opened the window again at the scale chosen last: %dx%d" % (jalv.w, jalv.h))
                # A new jalv: a new instance, with the quality it starts with.
                jalv.focus()
                quality = jh.livepreset(jalv.state())["oversampling"]
                continue
            scale = SCALES[now]
            what = "scale %d%%" % round(SCALES[target] * 100)
            jalv.focus()
            s.choose(jalv.x + round(jh.MENU_AT[0] * scale), jalv.y + round(jh.MENU_AT[1] * scale),
                     jh.MENU_ROWS, jh.SCALE_ROW, target)
            now, scale = target, SCALES[target]
            wanted = math.floor(534 * scale)
            try:
                try:
                    x, y, w, h = jalv.editor(height=wanted, seconds=8)
                except RuntimeError:
                    x, y, w, h = jalv.editor(height=wanted, atleast=True)
            except RuntimeError:
                if args.shots:
                    os.makedirs(args.shots, exist_ok=True)
                    s.grab(0, 0, 1280, 900).save(os.path.join(args.shots, "scale-%d.png" % round(scale * 100)))
                check(False, "%s: the editor's window is %dx%d, not %d tall" % (what, jalv.w, jalv.h, wanted))
                continue
            if h > wanted:
                # jalv.gtk3 does not make its window smaller when asked to
                # (GTK keeps the larger size, and suil hands it on to the
                # plug-in's window): the editor then draws at the chosen
                # scale in the corner, the rest in the enclosure's colour.
                spare = s.grab(x, y + wanted + 2, w, h - wanted - 2).getcolors(1 << 20) or []
                check(len(spare) == 1, "%s: jalv keeps its window at %dx%d; the editor draws %d tall in it "
                      "and the %d rows below in one colour (%d colours)" % (what, w, h, wanted, h - wanted - 2, len(spare)))
            top = jalv.top
            check(w >= int(152 * scale) and top[4] <= x and y + h <= top[5] + top[3] and top[5] + top[3] <= 900,
                  "%s: the editor %dx%d, jalv's window %dx%d at %d,%d holds it on the screen"
                  % (what, w, h, top[2], top[3], top[4], top[5]))
            jh.click(s, x, y, round(QUALITY[0] * scale), round(QUALITY[1] * scale))
            time.sleep(0.5)
            was, quality = quality, jh.livepreset(jalv.state())["oversampling"]
            check(quality != was, "%s: a click on the quality switch toggles it" % what)
            if quality == was and args.shots:
                os.makedirs(args.shots, exist_ok=True)
                s.grab(0, 0, 1280, 900).save(os.path.join(args.shots, "click-%d.png" % round(scale * 100)))
        jalv.close()

        text = s.output("jalv")
        check("JUCE Assertion failure" not in text, "no JUCE assertion in jalv's output")
    except Exception:
        jh.save_failure_screen(s, args.shots)
        raise
    finally:
        s.close()

    return jh.verdict(failures, started, "every check passed")


if __name__ == "__main__":
    sys.exit(main())
