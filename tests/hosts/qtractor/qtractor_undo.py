#!/usr/bin/python3
"""A manual check: a plug-in removed from a Qtractor track and brought back
with Undo (Ctrl+Z) should come back as the user left it. Zorvath (its whole
setting in its LV2 state) and Calf Saturator (its setting in control ports)
go through the same steps in one session, on the set-up of
qtractor_host.py:

1. Zorvath gets the preset Fuzz from its form's list; Calf Saturator
   Saturation 8.5, typed into its form;
2. Zorvath is removed and brought back with Undo, then Calf Saturator;
3. the saved session and an export tell what each came back with;
4. the same for a session opened from a file that holds Fuzz.

statelog.c, preloaded into Qtractor, logs when Qtractor asks a plug-in for
its state (save), gives one back (restore) and makes or frees an instance;
the log, with the steps marked in it, is printed at the end. It shows what
the session files cannot: whether Qtractor took the state before it freed
the instance and what it gave the new one.

With Qtractor 0.9.31 Zorvath comes back at its defaults and this exits 1:
Qtractor frees the instance without asking for its state, makes a new one
on Undo and restores it from no state; only control ports, whose values
Qtractor holds itself, survive. See README.md.

Usage: qtractor_undo.py LV2_BUNDLE [CALF_BUNDLE]   (default /usr/lib/lv2/calf.lv2)
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

import qtractor_session as q
from qtractor_session import jh

SATURATION = (198, 284)  # Calf Saturator's Saturation box in its form


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bundle")
    parser.add_argument("calf", nargs="?", default="/usr/lib/lv2/calf.lv2")
    args = parser.parse_args()
    missing = q.missing_tools()
    if missing or not os.path.isdir(args.calf):
        print("skipped: not installed: %s" % " ".join(missing or [args.calf]))
        return 77

    bundle = os.path.abspath(args.bundle)
    fuzz = q.preset_state(bundle, "Fuzz")
    s = q.Session([bundle, args.calf])
    log = os.path.join(s.tmp, "state.log")
    preload = os.path.join(s.tmp, "statelog.so")
    subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-I/usr/include/lilv-0", "-o", preload,
                    os.path.join(q.HERE, "statelog.c"), "-ldl"], check=True)
    failures = []
    started = time.time()

    def mark(step):
        print("--  " + step, flush=True)
        with open(log, "a") as f:
            f.write("== %s\n" % step)

    def check(ok, what):
        print("%s  %s" % ("PASS" if ok else "FAIL", what), flush=True)
        if not ok:
            failures.append(what)

    def report(saved):
        """Zorvath's setting and Calf Saturator's Saturation as saved."""
        zorvath = next(p for p in saved if p["uri"] == q.ZORVATH)
        calf = next((p for p in saved if p["uri"] == q.CALF_SATURATOR), None)
        state = q.zorvath_state(zorvath["state"])
        setting = "Fuzz" if state == fuzz else "module 1 %s, module count %d" % (
            jh.livepreset(state)["slots"][0], jh.livepreset(state)["count"])
        print("INFO  saved: Zorvath's state %s (the session names the preset %r); <params> %s; "
              "Calf Saturator's Saturation %s" % (setting, zorvath["preset"], zorvath["params"],
                                                  calf["params"].get("Saturation") if calf else "-"), flush=True)
        return state, calf["params"].get("Saturation") if calf else None

    try:
        s.display()
        s.start_jack()
        from compare_renders import make_input
        make_input(os.path.join(s.folder, "in.wav"))
        path = s.write_session("undo", "in.wav", 144000, [q.ZORVATH, q.CALF_SATURATOR])
        qt = q.Qtractor(s, path, preload=[preload], STATELOG=log)

        mark("Zorvath: Fuzz from its form's preset list")
        form = qt.form("Zorvath", 0)
        qt.preset(form, "Fuzz")
        mark("Calf Saturator: Saturation 8.5 typed into its form")
        form = qt.form("Calf Saturator", 1)
        s.xdo("mousemove", form[4] + SATURATION[0], form[5] + SATURATION[1], "click", "--repeat", 3,
              "--delay", 60, 1)
        s.xdo("key", "ctrl+a")
        s.xdo("type", "--delay", 30, "8.5")
        s.xdo("key", "Return")
        time.sleep(0.5)
        mark("session saved")
        state, saturation = report(qt.save())
        check(state == fuzz and saturation == 8.5, "before: Zorvath holds Fuzz, Calf Saturator Saturation 8.5")
        kept = os.path.join(s.folder, "fuzz.qtr")
        shutil.copyfile(path, kept)
        before = qt.export(os.path.join(s.folder, "before.wav"))

        for index, name in ((0, "Zorvath"), (1, "Calf Saturator")):
            mark("%s removed (its entry's menu, Remove)" % name)
            qt.remove(index)
            time.sleep(1.0)
            mark("Undo (Ctrl+Z)")
            qt.undo()
            time.sleep(1.0)
        mark("session saved")
        state, saturation = report(qt.save())
        check(state == fuzz, "after Remove and Undo Zorvath holds Fuzz")
        check(saturation == 8.5, "after Remove and Undo Calf Saturator's Saturation is 8.5")
        after = qt.export(os.path.join(s.folder, "after.wav"))
        from qtractor_host import compare
        result = compare(before, after)
        check(result is not None and result[1] == 0, "the export after Remove and Undo is the one before "
              "(%s samples differ)" % (result[1] if result else "all"))
        qt.close()

        # A session file that holds Fuzz (saved before the removals): does
        # Qtractor keep the state it loaded?
        mark("the session saved with Fuzz opened again")
        qt = q.Qtractor(s, kept, preload=[preload], STATELOG=log)
        mark("session saved")
        state, _ = report(qt.save())
        check(state == fuzz, "reopened: Zorvath holds Fuzz")
        mark("Zorvath removed and Undo")
        qt.remove(0)
        time.sleep(1.0)
        qt.undo()
        time.sleep(1.0)
        mark("session saved")
        state, _ = report(qt.save())
        check(state == fuzz, "reopened with Fuzz, after Remove and Undo Zorvath holds Fuzz")
        qt.close()

        print("\nWhat Qtractor asked of the plug-ins (statelog.c; keys are URIDs: Zorvath's program and "
              "state string):")
        with open(log) as f:
            print(f.read())
    finally:
        s.close()
    return jh.verdict(failures, started, "both plug-ins come back as they were")


if __name__ == "__main__":
    sys.exit(main())
