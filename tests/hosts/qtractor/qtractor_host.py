#!/usr/bin/python3
"""Zorvath's LV2 bundle in Qtractor (Debian's 0.9.31) as a user meets it,
on a virtual display, a JACK server and a home of their own
(qtractor_session.py). A session file holds one stereo audio track with a
clip and Zorvath inserted, latency compensation on. Checked:

* the generic form's preset list: the factory presets in Qtractor's
  (alphabetical) order, then "(default)", nothing else; each entry, chosen
  in turn, makes the state Qtractor saves that preset's;
* "Fuzz" typed into that list, then Track > Export Tracks > Audio: the
  export is zorvath-render --preset Fuzz on the same input, bit for bit and
  unshifted, from the first frame to the end of the signal (the input has
  silence at both ends: Qtractor ramps a clip's first 256 and last 128
  frames in and out, which touches silence only);
* the plug-in's own window in Qtractor's frame: its size for the module
  count after a preset changes it, and Qtractor's frame growing with it
  (the window asks through ui:resize); Qtractor's frame not shrinking is
  reported;
* a knob dragged in that window: the state Qtractor saves holds it, and the
  export is zorvath-render --state with that state;
* the session saved and opened by a new Qtractor: the same state, the
  plug-in's window the same picture, the export the same bit for bit;
* no JUCE assertion in Qtractor's output.

Usage: qtractor_host.py LV2_BUNDLE ZORVATH_RENDER [--shots FOLDER]
It takes about 40 s.
Exit code 77 (CTest's skip) when qtractor, jackd, xdotool or a C compiler
is missing.
"""

import argparse
import math
import os
import random
import re
import signal
import subprocess
import sys
import time

import qtractor_session as q
from qtractor_session import jh
from compare_renders import read_float_wav, write_float_wav  # (beside jalv_host, on the path it put)

PAD = 12000     # frames of silence before and after the signal (0.25 s)
SIGNAL = 96000  # frames of signal (2 s)


def make_input(path):
    """Two sines per channel, fixed-seed noise and a swell that drives every
    module into its curve (compare_renders.py's signal, shorter), between
    silences."""
    noise = random.Random(1234)
    left, right = [0.0] * PAD, [0.0] * PAD
    for n in range(SIGNAL):
        t = n / q.RATE
        swell = 0.05 + 1.4 * min(1.0, t / 1.5)
        left.append(swell * (0.5 * math.sin(2 * math.pi * 110 * t) + 0.3 * math.sin(2 * math.pi * 1650 * t))
                    + 0.05 * noise.uniform(-1, 1))
        right.append(swell * (0.5 * math.sin(2 * math.pi * 165 * t) + 0.3 * math.sin(2 * math.pi * 2475 * t))
                     + 0.05 * noise.uniform(-1, 1))
    write_float_wav(path, [left + [0.0] * PAD, right + [0.0] * PAD])
    return 2 * PAD + SIGNAL


def compare(a, b, end=None):
    """How two renders differ up to frame `end` (all of them when None):
    (frames compared, samples that differ, largest difference, first frame
    that differs or None)."""
    x, y = read_float_wav(a), read_float_wav(b)
    if len(x) != len(y) or any(len(p) != len(r) for p, r in zip(x, y)):
        return None
    frames = len(x[0]) if end is None else end
    differ, largest, first = 0, 0.0, None
    for p, r in zip(x, y):
        for n in range(frames):
            if p[n] != r[n]:
                differ += 1
                largest = max(largest, abs(p[n] - r[n]))
                first = n if first is None else min(first, n)
    return frames, differ, largest, first


def compare_last(a, b, end):
    """The last frame before `end` where two renders differ, or -1."""
    x, y = read_float_wav(a), read_float_wav(b)
    if len(x) != len(y) or any(len(p) != len(r) for p, r in zip(x, y)):
        return None
    for n in range(end - 1, -1, -1):
        if any(p[n] != r[n] for p, r in zip(x, y)):
            return n
    return -1


def peak(path, start, end):
    return max(abs(v) for c in read_float_wav(path) for v in c[start:end])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bundle")
    parser.add_argument("renderer")
    parser.add_argument("--shots", help="a folder for screenshots: the plug-in's window with Wavefolder in "
                        "Qtractor's frame, before and after the session is reopened, the screen at a failure")
    args = parser.parse_args()

    missing = q.missing_tools()
    if missing:
        print("skipped: not installed: %s (Debian: qtractor jackd2 xdotool x11-utils xvfb gcc)" % " ".join(missing))
        return 77

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    bundle = os.path.abspath(args.bundle)
    labels = sorted(q.preset_labels(bundle))
    s = q.Session([bundle])
    failures = []
    started = time.time()

    def check(ok, what):
        print("%s  %s" % ("PASS" if ok else "FAIL", what), flush=True)
        if not ok:
            failures.append(what)
        return ok

    def state_of(saved):
        return q.zorvath_state(saved[0]["state"]) if saved and saved[0]["state"] else None

    def render(out, *setting):
        subprocess.run([args.renderer, inp, out, "-q", *setting], check=True)
        return out

    def same_audio(out, ref, what, end=PAD + SIGNAL):
        result = compare(out, ref, end)
        if result is None:
            return check(False, "%s: not the shape of zorvath-render's" % what)
        frames, differ, largest, first = result
        return check(differ == 0, "%s: %d frames compared, %d samples differ (largest %.3g, first at frame %s)"
                     % (what, frames, differ, largest, first))

    try:
        s.display()
        s.start_jack()
        inp = os.path.join(s.folder, "in.wav")
        frames = make_input(inp)
        path = s.write_session("zorvath", "in.wav", frames, [q.ZORVATH])
        qt = q.Qtractor(s, path)
        print("INFO  Qtractor open after %.0f s" % (time.time() - started), flush=True)

        # The preset list, entry by entry: Qtractor sorts the presets it
        # finds by label and puts "(default)" last.
        form = qt.form("Zorvath")
        wrong = []
        for index, label in enumerate(labels):
            qt.preset(form, index=index)
            saved = qt.save()
            right = state_of(saved) == q.preset_state(bundle, label)
            if not right or saved[0]["preset"] != label:
                wrong.append("entry %d (%s wanted): preset %r, %s state" % (
                    index + 1, label, saved[0]["preset"], "its" if right else "another"))
        check(not wrong, "the preset list's %d entries give the factory presets' states in order%s"
              % (len(labels), ": " + "; ".join(wrong) if wrong else ""))
        qt.preset(form, index=len(labels))
        saved = qt.save()
        check(saved[0]["preset"] == "", "entry %d is \"(default)\" (Qtractor names no preset after it)"
              % (len(labels) + 1))
        # Qtractor's "(default)" resets control ports only; Zorvath keeps its
        # whole setting in its state, which stays.
        print("INFO  after \"(default)\" the state is %s" % (
            "still " + labels[-1] + "'s" if state_of(saved) == q.preset_state(bundle, labels[-1])
            else "another"), flush=True)

        qt.preset(form, "Fuzz")
        saved = qt.save()
        check(state_of(saved) == q.preset_state(bundle, "Fuzz") and saved[0]["preset"] == "Fuzz",
              "\"Fuzz\" typed into the preset list loads it")
        fuzz = qt.export(os.path.join(s.folder, "fuzz.wav"))
        ref = render(os.path.join(s.folder, "ref-fuzz.wav"), "--preset", "Fuzz")
        same_audio(fuzz, ref, "the export with Fuzz against zorvath-render --preset Fuzz")
        loud = peak(fuzz, PAD, PAD + SIGNAL)
        check(loud > 0.05 and compare(fuzz, inp, PAD + SIGNAL)[1] > 0,
              "the export is not silent (peak %.3f) and not the input" % loud)
        tail = compare(fuzz, ref)
        print("INFO  after the signal, the decay differs from zorvath-render's (block %d) in %d samples, "
              "by %.3g at most (Qtractor's blocks are 256)" % (512, tail[1], tail[2]), flush=True)

        # The plug-in's window: Fuzz has four modules, Wavefolder two.
        frame, x, y, w, h = qt.editor(form, "Zorvath")
        check(h == 534, "the plug-in's window opens 534 tall with four modules (%dx%d)" % (w, h))
        qt.preset(form, "Wavefolder")
        frame, x, y, w, h = qt.inside(frame, height=378)
        hints = subprocess.run(["xprop", "-id", frame[0], "WM_NORMAL_HINTS"], env=s.env, capture_output=True,
                               text=True).stdout
        least = re.search(r"minimum size: (\d+ by \d+)", hints)
        print("INFO  Wavefolder: the plug-in's window is %dx%d; Qtractor keeps its frame %dx%d (its minimum "
              "size %s), a band of %d rows" % (w, h, frame[2], frame[3], least.group(1) if least else "unset",
                                             frame[3] - h), flush=True)
        if args.shots:
            os.makedirs(args.shots, exist_ok=True)
            s.grab(frame[4], frame[5], frame[2], frame[3]).save(os.path.join(args.shots, "wavefolder.png"))
        qt.close_editor(form, frame)
        frame, x, y, w, opened = qt.editor(form, "Zorvath")
        qt.preset(form, "Fuzz")
        try:
            frame, x, y, w, h = qt.inside(frame, height=534, seconds=10)
        except RuntimeError:
            frame, x, y, w, h = qt.inside(frame)
        check(opened == 378 and h == 534 and frame[3] == 534,
              "opened with Wavefolder (%d tall), then Fuzz: the plug-in's window %dx%d in Qtractor's frame %dx%d "
              "(378, then 534 tall wanted)" % (opened, w, h, frame[2], frame[3]))

        # A knob dragged in the plug-in's window: module 1's (Asym at 0.3).
        jh.drag(s, x, y, 82, 100, 20, 0, -3)
        s.away()
        time.sleep(0.5)
        saved = qt.save()
        edited = state_of(saved)
        slot = jh.livepreset(edited)["slots"][0] if edited else None
        check(slot is not None and slot[1] == 4 and slot[0] > 0.4,
              "the state Qtractor saves holds the knob dragged in the plug-in's window: module 1 %s" % (slot,))
        picture = s.grab(x, y, w, h)
        blob = os.path.join(s.folder, "edited.state")
        with open(blob, "wb") as f:
            f.write(q.zorvath_blob(saved[0]["state"]))
        ref = render(os.path.join(s.folder, "ref-edited.wav"), "--state", blob)
        # Stopped, Qtractor runs no plug-in, so the knob's glide to its new
        # value runs at the start of the export; the renderer restores the
        # state with no glide. Past the glide's wake, every sample the same.
        result = compare(qt.export(os.path.join(s.folder, "edited.wav")), ref, PAD + SIGNAL)
        last = compare_last(os.path.join(s.folder, "edited.wav"), ref, PAD + SIGNAL)
        check(result is not None and last is not None and last < PAD + SIGNAL // 2 and result[2] < 1e-4,
              "the export after the drag against zorvath-render --state with Qtractor's saved state: the same "
              "from frame %s on; the glide's wake before it: %d samples differ, by %.3g at most"
              % (None if last is None else last + 1, result[1] if result else -1, result[2] if result else -1))
        qt.close()

        # The saved session in a new Qtractor.
        qt = q.Qtractor(s, path)
        form = qt.form("Zorvath")
        frame, x, y, w, h = qt.editor(form, "Zorvath")
        s.away()
        time.sleep(1.0)
        again = s.grab(x, y, w, h)
        if again.size == picture.size:
            from PIL import ImageChops
            differ = sum(1 for p in ImageChops.difference(picture, again).getdata() if max(p) > 2)
        else:
            differ = -1
        check(differ == 0, "reopened: the plug-in's window %dx%d, %s" % (
            w, h, "%d pixels differ from before" % differ if differ >= 0 else "not the size it had"))
        if args.shots:
            os.makedirs(args.shots, exist_ok=True)
            picture.save(os.path.join(args.shots, "before.png"))
            again.save(os.path.join(args.shots, "reopened.png"))
        # The state restored at once: no glide, the renderer's sound.
        same_audio(qt.export(os.path.join(s.folder, "reopened.wav")), ref,
                   "reopened: the export against zorvath-render --state with the state saved before")
        check(state_of(qt.save()) == edited, "reopened: Qtractor saves the same state")
        qt.close()

        check("JUCE Assertion failure" not in s.output("qtractor"), "no JUCE assertion in Qtractor's output")
    except Exception:
        jh.save_failure_screen(s, args.shots)
        print(s.output("qtractor")[-3000:])
        raise
    finally:
        s.close()

    return jh.verdict(failures, started, "every check passed")


if __name__ == "__main__":
    sys.exit(main())
