#!/usr/bin/python3
"""The factory presets in a real LV2 host's own preset menu.

jalv.gtk3 (Debian's LV2 host) runs the built LV2 bundle on a JACK server of
our own, on a virtual display of our own (the set-up of jalv_host.py). Its
Presets menu must list as many presets as there are factory presets, and
choosing each entry in turn, then saving jalv's state (File > Save), must
give the state of zorvath-render after --preset NAME for one factory preset
each, every one exactly once. jalv lists the presets in an order of its own
and a menu entry's text cannot be read back, so each entry is known by the
state it gives; that the labels in the bundle name the right states is the
plug-in tests' part (test_presetfiles). Before any entry is chosen the saved
state must be none of them, and no JUCE assertion may appear.

Usage: jalv_presets.py LV2_BUNDLE RENDERSTATE [--rate HZ] [--shots FOLDER]
Exit code 77 (CTest's skip) when jalv, jackd or xdotool is missing.
"""

import argparse
import os
import signal
import subprocess
import sys
import time

from jalv_host import Jalv, Session, missing_tools, statetext

ROW = 25  # height of a GTK menu entry in jalv's menus, in pixels


def renderer_states(renderstate, rate):
    """Every factory preset's name and the state zorvath-render plays it with."""
    # Asked for a preset it does not know, the renderer names those it knows.
    run = subprocess.run([renderstate, rate, "--preset", "no such preset"], capture_output=True, text=True)
    marker = "the presets are: "
    if marker not in run.stderr:
        raise RuntimeError("renderstate did not list the presets: " + run.stderr)
    names = [n.strip() for n in run.stderr.split(marker, 1)[1].strip().split(",")]
    states = {}
    for name in names:
        blob = subprocess.run([renderstate, rate, "--preset", name], capture_output=True, check=True).stdout
        states[name] = statetext(blob)
    return states


def presets_menu(s, jalv):
    """Opens jalv's Presets menu (right of File in the menu bar); returns its
    popup and the y of every preset entry's middle. The menu holds "Save
    Preset...", "Delete Current Preset...", a separator, then the presets."""
    top = [w for w in s.windows() if w[1] == "Zorvath" and w[4] < 400][0]
    s.xdo("mousemove", top[4] + 70, top[5] + 12, "click", 1)
    popup = s.onscreen(lambda w: w[1] == "jalv.gtk3" and w[6] == 5 and w[3] > 2 * ROW, "jalv's Presets menu")
    height = popup[3]
    entries = (height - 40) // ROW - 2
    first = popup[5] + height - ROW * entries - ROW // 2
    return popup, [first + ROW * i for i in range(entries)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bundle")
    parser.add_argument("renderstate")
    parser.add_argument("--rate", default="48000")
    parser.add_argument("--shots", help="a folder for a screenshot of a failure")
    args = parser.parse_args()

    missing = missing_tools()
    if missing:
        print("skipped: not installed: %s (tools/install-deps.sh installs them)" % " ".join(missing))
        return 77

    expected = renderer_states(args.renderstate, args.rate)
    print("%d factory presets: %s" % (len(expected), ", ".join(expected)))
    by_state = {state: name for name, state in expected.items()}
    if len(by_state) != len(expected):
        print("FAILED: two factory presets give the same state")
        return 1

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    # No Standalone here; the display's close-button atoms are not needed.
    s = Session(args.bundle, None, "true")
    failures = []
    started = time.time()
    try:
        s.display()
        s.start(["jackd", "-n", s.jack, "-d", "dummy", "-r", args.rate, "-p", "256"], "jackd")
        time.sleep(1.0)
        jalv = Jalv(s)

        before = jalv.state()
        if before in by_state:
            failures.append("before any preset was chosen jalv saved the state of %s" % by_state[before])

        _, rows = presets_menu(s, jalv)
        s.xdo("key", "Escape")
        print("jalv's Presets menu: %d presets" % len(rows))
        if len(rows) != len(expected):
            failures.append("jalv's Presets menu lists %d presets, there are %d factory presets"
                            % (len(rows), len(expected)))

        chosen = {}
        for i in range(len(rows)):
            popup, rows = presets_menu(s, jalv)
            s.xdo("mousemove", popup[4] + 60, rows[i], "click", 1)
            time.sleep(0.5)
            saved = jalv.state()
            name = by_state.get(saved)
            if name is None:
                failures.append("entry %d: jalv saved a state that is no factory preset's" % (i + 1))
                print("entry %2d: not a factory preset's state:\n%s" % (i + 1, saved))
            else:
                print("entry %2d: %s (the state zorvath-render plays it with)" % (i + 1, name))
                chosen.setdefault(name, []).append(i + 1)
        for name in expected:
            if len(chosen.get(name, [])) != 1:
                failures.append("%s chosen from %d entries" % (name, len(chosen.get(name, []))))
        jalv.close()

        if "JUCE Assertion failure" in s.output("jalv"):
            failures.append("a JUCE assertion in jalv's output")
            print(s.output("jalv"))
    except Exception:
        if args.shots:
            os.makedirs(args.shots, exist_ok=True)
            s.grab(0, 0, 1280, 900).save(os.path.join(args.shots, "failure.png"))
            print("the screen at the failure: " + os.path.join(args.shots, "failure.png"))
        raise
    finally:
        s.close()

    print("%.0f s" % (time.time() - started))
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("jalv lists the %d factory presets and each loads as zorvath-render --preset plays it" % len(expected))
    return 0


if __name__ == "__main__":
    sys.exit(main())
