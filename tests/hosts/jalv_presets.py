#!/usr/bin/python3
"""The factory presets in a real LV2 host's own preset menu.

jalv.gtk3 (Debian's LV2 host) runs the built LV2 bundle on a JACK server of
our own, on a virtual display of our own (the set-up of jalv_host.py). Its
Presets menu must list exactly the factory presets, each once (jalv names
its window "Zorvath - LABEL" after the one chosen), and choosing each entry
in turn, then saving jalv's state (File > Save), must give the state of
zorvath-render after --preset LABEL. Before any entry is chosen the saved
state must be none of them, and no JUCE assertion may appear.

Usage: jalv_presets.py LV2_BUNDLE RENDERSTATE [--rate HZ] [--shots FOLDER]
Exit code 77 (CTest's skip) when jalv, jackd or xdotool is missing.
"""

import argparse
import signal
import subprocess
import sys
import time

from jalv_host import Jalv, Session, jalvwindow, missing_tools, save_failure_screen, statetext, verdict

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


def presets_menu(s, entries=None):
    """Opens jalv's Presets menu (right of File in the menu bar); returns its
    popup and the y of every preset entry's middle. The menu holds "Save
    Preset...", "Delete Current Preset...", a separator, then the presets,
    which end at the popup's bottom; their number is measured the first time
    and passed back in."""
    top = jalvwindow(s)
    # Clicked again when no menu comes: on a busy machine GTK once left the
    # menu bar shut after a click, as a user sees now and then and answers
    # with another click.
    popup = s.click_for(top[4] + 70, top[5] + 12, 1,
                        lambda w: w[1] == "jalv.gtk3" and w[6] == 5 and w[3] > 2 * ROW, "jalv's Presets menu")
    bottom = popup[5] + popup[3]
    if entries is None:
        entries = (popup[3] - 40) // ROW
    return popup, [bottom - ROW // 2 - 1 - ROW * (entries - 1 - i) for i in range(entries)]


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

        _, rows = presets_menu(s)
        s.xdo("key", "Escape")
        print("jalv's Presets menu: %d presets" % len(rows))
        if len(rows) != len(expected):
            failures.append("jalv's Presets menu lists %d presets, there are %d factory presets"
                            % (len(rows), len(expected)))

        chosen = []
        for i in range(len(rows)):
            popup, rows = presets_menu(s, len(rows))
            s.xdo("mousemove", popup[4] + 60, rows[i], "click", 1)
            time.sleep(0.5)
            title = s.steady(lambda: jalvwindow(s)[1], "jalv's title")
            label = title[len("Zorvath - "):] if title.startswith("Zorvath - ") else None
            saved = jalv.state()
            if label not in expected:
                failures.append("entry %d: jalv's title \"%s\" names no factory preset" % (i + 1, title))
                outcome = "no factory preset"
            elif saved == expected[label]:
                outcome = "the state zorvath-render plays it with"
            else:
                failures.append("entry %d (%s): jalv's state is not zorvath-render's" % (i + 1, label))
                outcome = "DIFFERENT from zorvath-render's state (%s)" % by_state.get(saved, "no preset's")
            print("entry %2d: %-20s %s" % (i + 1, label, outcome))
            chosen.append(label)
        for name in expected:
            if chosen.count(name) != 1:
                failures.append("%s is listed %d times" % (name, chosen.count(name)))
        jalv.close()

        if "JUCE Assertion failure" in s.output("jalv"):
            failures.append("a JUCE assertion in jalv's output")
            print(s.output("jalv"))
    except Exception:
        save_failure_screen(s, args.shots)
        raise
    finally:
        s.close()

    return verdict(failures, started,
                   "jalv lists the %d factory presets and each loads as zorvath-render --preset plays it" % len(expected))


if __name__ == "__main__":
    sys.exit(main())
