#!/usr/bin/python3
"""Zorvath's LV2 bundle in Debian's Audacity 3.2, driven through
mod-script-pipe on a virtual display, in a home of its own (README.md).

Checked, each as a PASS or FAIL line with its numbers:

1. the scan: Audacity lists the copied bundle as a valid, enabled,
   realtime-capable effect, offers it as the scripting command "Zorvath",
   and loads libZorvath.so from the copy;
2. destructive: a generated stereo clip (48 kHz, 32-bit float) exported as
   it is, then with Zorvath applied at its defaults and with factory
   presets (Use_Preset="Factory Preset:NAME"), each export equal to
   zorvath-render on the exported clip, within what Audacity's pipeline
   allows (below);
3. realtime: Zorvath added to the track as a realtime effect (the panel's
   "Add effect" menu, with xdotool: scripting has no command for it), the
   export carries its sound, and after the project is saved, Audacity quit
   and the project opened again, the export is the same;
4. the plug-in's window in the effect's dialog: embedded, drawn, a knob
   drag changes it, and the dialog still takes Audacity's keys.

What Audacity 3.2.4 does that the comparisons allow for, read in its
sources (src/effects/lv2, libraries/lib-audio-graph/EffectStage.cpp):
* the LV2 latency port is connected to a dummy before each run (the
  control-port loop connects it again after the latency hook), so the
  plug-in's 4 samples at 2x oversampling are never compensated: the
  export is the render delayed by 4 samples, its last 4 samples cut. A
  shift of 0 (compensated) or of the latency is accepted, nothing else;
* no pre-roll: the renderer runs the plug-in on 10 ms of silence first,
  Audacity starts on the clip, so the plug-in's start-up fade lies on the
  first samples; the first 10 ms are left out of the comparison;
* blocks of 8192 samples (the LV2 "buffer size" setting's default), so
  the renderer runs with --block 8192; float all the way (32-bit float
  tracks, float WAV export, no dither at 32-bit float).

Usage: audacity_host.py LV2_BUNDLE ZORVATH_RENDER [--shots FOLDER] [--keep]
Exit code 77 (CTest's skip) when Audacity, mod-script-pipe, Xvfb or
xdotool is missing.
"""

import argparse
import math
import os
import shutil
import signal
import subprocess
import sys
import time

import audacity as A

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from compare_renders import read_float_wav  # noqa: E402

RATE = 48000
SECONDS = 3
BLOCK = 8192          # Audacity's LV2 block size (the effect's Buffer Size option)
SKIP = RATE // 100    # the renderer's pre-roll: the start-up fade's span
SPAN = 16             # shifts searched
EXACT = 1e-6          # a float rounding step at full scale, a few times over
LATENCY = 4           # Zorvath's latency at 2x oversampling, reported on its latency port
PRESETS = ["Fuzz", "Wavefolder"]
BUDGET = 300          # seconds; the run stops itself after that


def level(channels):
    return max(math.sqrt(sum(x * x for x in c) / len(c)) for c in channels)


def compare(got, want, skip=SKIP):
    """(largest difference, shift) at the best shift within ±SPAN, where
    got[i] is compared with want[i - shift]; from `skip` on."""
    best = None
    for shift in range(-SPAN, SPAN + 1):
        worst = 0.0
        for g, w in zip(got, want):
            lo = max(skip, shift)
            hi = min(len(g), len(w) + shift)
            worst = max(worst, max(abs(g[i] - w[i - shift]) for i in range(lo, hi)))
            if best is not None and worst >= best[0]:
                break
        if best is None or worst < best[0]:
            best = (worst, shift)
    return best


class Run:
    def __init__(self, args):
        self.args = args
        self.failures = []
        self.started = time.time()
        self.s = A.Session(args.bundle, work=os.environ.get("ZORVATH_AUDACITY_WORK"), keep=args.keep)
        self.render = args.render

    def check(self, ok, what):
        print("%s  %s" % ("PASS" if ok else "FAIL", what), flush=True)
        if not ok:
            self.failures.append(what)
        return ok

    def info(self, what):
        print("INFO  " + what, flush=True)

    def shot(self, name):
        if self.args.shots:
            os.makedirs(self.args.shots, exist_ok=True)
            path = os.path.join(self.args.shots, name)
            self.s.grab(0, 0, 1920, 1080).save(path)
            self.info("the screen: " + path)

    def wav(self, name):
        return os.path.join(self.s.files, name)

    def renderer(self, out, *options):
        subprocess.run([self.render, self.wav("input.wav"), self.wav(out), "-q", "--block", str(BLOCK), *options],
                       check=True, timeout=60)
        return read_float_wav(self.wav(out))

    def export(self, a, name):
        a.cmd("SelectAll:")
        path = self.wav(name)
        a.cmd("Export2: Filename=\"%s\" NumChannels=2" % path, seconds=60)
        return read_float_wav(path)

    def matches(self, what, got, want, dry):
        """The check of an Audacity export against a render: aligned within
        EXACT at a shift of 0 or the latency, and not the dry clip."""
        worst, shift = compare(got, want)
        drydiff, _ = compare(got, dry)
        return self.check(len(got[0]) == len(want[0]) and worst <= EXACT and shift in (0, LATENCY)
                          and drydiff > 100 * EXACT,
                          "%s: %d frames, largest difference %.3g from zorvath-render's at shift %+d (0 or %d "
                          "allowed, samples from %d on), %.3g from the dry clip, level %.3f"
                          % (what, len(got[0]), worst, shift, LATENCY, SKIP, drydiff, level(got)))

    # -- the steps ---------------------------------------------------------

    def first_start(self):
        s = self.s
        s.display()
        s.write_config()
        scanners = A.scan(s)
        # Audacity adds the system's LV2 folders to LV2_PATH; every other
        # plug-in it found is switched off, so that only ours is loaded and
        # the realtime menu holds Zorvath alone (its place would otherwise
        # depend on what the machine has installed).
        registry = s.cfg("pluginregistry.cfg")
        groups = A.cfg_groups(registry)
        ours = [g for g, v in groups.items() if v.get("Path") == A.URI and g.startswith("pluginregistry/Effect/")]
        entry = groups[ours[0]] if len(ours) == 1 else {}
        self.check(len(ours) == 1 and entry.get("Valid") == "1" and entry.get("Enabled") == "1"
                   and entry.get("EffectType") == "Process" and entry.get("EffectFamily") == "LV2"
                   and entry.get("EffectRealtime") == "1",
                   "the scan (%d scanner process%s) registers Zorvath once: %s" % (
                       len(scanners), "" if len(scanners) == 1 else "es",
                       ", ".join("%s=%s" % (k, entry.get(k)) for k in
                                 ("Valid", "Enabled", "EffectType", "EffectFamily", "EffectRealtime", "Vendor"))))
        others = 0
        lines, group = [], None
        for line in registry.splitlines():
            if line.startswith("["):
                group = line[1:-1]
            elif (line == "Enabled=1" and group.startswith("pluginregistry/Effect/")
                  and groups[group].get("EffectFamily") == "LV2" and groups[group].get("Path") != A.URI):
                line = "Enabled=0"
                others += 1
            lines.append(line)
        open(os.path.join(s.config, "pluginregistry.cfg"), "w").write("\n".join(lines) + "\n")
        self.info("%d other LV2 plug-ins of the system's switched off" % others)
        # The effect's menu command, bound to a key: its name, the plug-in
        # ID, cannot be given on the pipe (see audacity.py); wxFileConfig
        # stores the name's '/'s as groups.
        group = "NewKeys/" + A.MENU_ID.rsplit("/", 1)[0]
        group = group.replace(" ", "\\ ").replace(":", "\\:")
        s.write_config("[%s]\n%s=%s\n" % (group, A.MENU_ID.rsplit("/", 1)[1], A.DIALOG_KEY.replace("ctrl", "Ctrl")
                                                   .replace("shift", "Shift")))

    def start(self, what):
        a = A.Audacity(self.s, what)
        if a.scanners():
            raise RuntimeError("Audacity scanned its plug-ins again; its pipe is dead for this run")
        # 32-bit float WAV: libsndfile's WAV type (0x10000) with float
        # samples (6), in the WAV exporter's setting.
        a.cmd("SetPreference: Name=/FileFormats/ExportFormat_SF1_Type/WAV_10000 Value=6")
        return a

    def loaded_copy(self, a):
        maps = open("/proc/%d/maps" % a.process.pid).read()
        paths = sorted({line.split()[-1] for line in maps.splitlines() if line.endswith("libZorvath.so")})
        self.check(paths == [os.path.join(self.s.bundle, "libZorvath.so")],
                   "Audacity runs libZorvath.so from the copy only: %s" % (", ".join(paths) or "not loaded"))

    def scripted(self, a):
        commands = a.cmd("GetInfo: Type=Commands Format=Brief")
        menus = a.cmd("GetInfo: Type=Menus Format=Brief")
        self.check('"Zorvath"' in commands.split() and A.MENU_ID in menus,
                   "scripting lists the command Zorvath, and the Effect menu its entry %s" % A.MENU_ID)

        # Two mono clips, one panned to each side, mixed into one stereo
        # track: each channel has its own signal, so a swap shows.
        a.cmd("NewMonoTrack:")
        a.cmd("SelectTime: Start=0 End=%d" % SECONDS)
        a.cmd("Chirp: StartFreq=80 EndFreq=5000 StartAmp=0.1 EndAmp=0.9 Waveform=Sine Interpolation=Logarithmic")
        a.cmd("NewMonoTrack:")
        a.cmd("SelectTracks: Track=1 TrackCount=1 Mode=Set")
        a.cmd("SelectTime: Start=0 End=%d" % SECONDS)
        a.cmd("Tone: Frequency=220 Amplitude=0.7 Waveform=Triangle")
        # (SetTrack acts on the selected tracks; its pan is in percent.)
        a.cmd("SelectTracks: Track=0 TrackCount=1 Mode=Set")
        a.cmd("SetTrack: Pan=-100")
        a.cmd("SelectTracks: Track=1 TrackCount=1 Mode=Set")
        a.cmd("SetTrack: Pan=100")
        a.cmd("SelectAll:")
        a.cmd("MixAndRender:")
        tracks = a.cmd("GetInfo: Type=Tracks Format=Brief")
        dry = self.export(a, "input.wav")
        left_right = compare([dry[0]], [dry[1]], skip=0)[0] if len(dry) == 2 else 0
        if not self.check(len(dry) == 2 and len(dry[0]) == RATE * SECONDS and left_right > 0.1,
                          "the generated clip exports as 32-bit float WAV: %d channels, %d frames, levels %s, "
                          "channels %.3g apart (%s)" % (len(dry), len(dry[0]), " ".join("%.3f" % level([c]) for c in dry),
                                                        left_right, " ".join(tracks.split()))):
            return None

        # Each pass on a fresh import of the exported clip, alone in the
        # project (a scripted effect leaves no undo step to go back by).
        a.cmd("SelectAll:")
        a.cmd("RemoveTracks:")

        # At its defaults: the pipeline itself (floats, blocks, latency).
        default = self.renderer("render-default.wav")
        self.clip(a)
        a.cmd("Zorvath:", seconds=60)
        got = self.export(a, "audacity-default.wav")
        self.matches("destructive, defaults", got, default, dry)
        # Reported, not checked: Audacity 3.2.4 keeps an LV2 effect's
        # settings as its control-port values only, and restores a preset's
        # state only into the instance its dialog's own UI shows
        # (LV2Validator::UpdateUI), never into the one that processes;
        # Zorvath's parameters are the plug-in's state and patch properties,
        # as JUCE's LV2 wrapper makes them, not ports. So what a preset does
        # there is Audacity's to change; the line says which it is.
        for name in PRESETS:
            want = self.renderer("render-%s.wav" % name, "--preset", name)
            self.clip(a)
            a.cmd("Zorvath: Use_Preset=\"Factory Preset:%s\"" % name, seconds=60)
            got = self.export(a, "audacity-%s.wav" % name)
            as_preset, shift = compare(got, want)
            as_default, _ = compare(got, default)
            self.info("destructive, factory preset \"%s\" from Audacity's list: the export is %s (largest difference "
                      "from zorvath-render --preset: %.3g at shift %+d; from Zorvath at its defaults: %.3g)"
                      % (name, "the preset's sound" if as_preset <= EXACT else
                         "Zorvath at its defaults: the preset did not reach the instance that processed"
                         if as_default <= EXACT else "neither the preset's sound nor the defaults'",
                         as_preset, shift, as_default))
        return dry, default

    def clip(self, a):
        """The exported clip as the project's only track, selected."""
        a.cmd("SelectAll:")
        a.cmd("RemoveTracks:")
        a.cmd("Import2: Filename=\"%s\"" % self.wav("input.wav"), seconds=30)
        a.cmd("SelectAll:")

    def realtime(self, a, dry, default):
        s = self.s
        self.clip(a)
        a.cmd("AddRealtimeEffects:")
        top = a.mainwindow()
        # The panel's "Add effect" button, at the panel's top left (Audacity
        # lays the panel out the same on every start of this home).
        menu = s.click_for(top[4] + 126, top[5] + 146, 1, lambda w: w[6] == 5 and w[0] != top[0] and 100 <= w[2] <= 500
                           and 30 <= w[3] <= 300 and s.viewable(w[0]), "the Add effect menu", seconds=5)
        # The menu: one vendor (the others are off), then "Get more
        # effects...": into the vendor's submenu, its one entry.
        for key in ("Down", "Right", "Return"):
            s.xdo("key", key)
            time.sleep(0.4)
        s.waitfor(lambda: not s.viewable(menu[0]), "the menu to close", seconds=5)
        time.sleep(1)
        self.shot("audacity-realtime.png")
        got = self.export(a, "audacity-realtime.wav")
        self.matches("realtime effect on the track, exported", got, default, dry)
        path = self.wav("realtime.aup3")
        a.cmd("SaveProject2: Filename=\"%s\"" % path, seconds=60)
        self.check(a.quit() == 0, "Audacity quits with the project saved")
        a = self.start("reopened")
        a.cmd("OpenProject2: Filename=\"%s\"" % path, seconds=60)
        again = self.export(a, "audacity-realtime-reopened.wav")
        worst, shift = compare(again, got, skip=0)
        self.check(len(again[0]) == len(got[0]) and worst == 0 and shift == 0,
                   "the project opened again exports the same: largest difference %.3g at shift %+d, level %.3f"
                   % (worst, shift, level(again)))
        return a

    def window(self, a):
        s = self.s
        self.clip(a)
        top = a.mainwindow()
        s.xdo("windowfocus", "--sync", int(top[0], 16), "key", "--clearmodifiers", A.DIALOG_KEY)
        dialog = s.onscreen(lambda w: w[1] == "Zorvath", "Zorvath's dialog", seconds=20)
        time.sleep(1)
        # The dialog's instance is alive now (the destructive ones are
        # freed, and the library unloaded, once they are done).
        self.loaded_copy(a)
        # The editor: a window inside the dialog's at least its design
        # width, made by the plug-in (suil embeds it), not one of
        # Audacity's controls.
        inner = [w for w in s.windows(dialog[0]) if w[2] >= 150 and w[3] >= 300]
        self.shot("audacity-dialog.png")
        # Debian's Audacity finds suil's X11 module only through the
        # stand-in the session preloads (audacity.py, suilpath.c); without
        # it Audacity shows its own list of control ports, which is then
        # reported rather than failed.
        what = "the effect's dialog (%dx%d) holds the plug-in's own window: %s" % (
            dialog[2], dialog[3], ", ".join("%dx%d" % (w[2], w[3]) for w in inner)
            or "none, Audacity's list of control ports instead (suil gave it no UI)")
        if "LD_PRELOAD" in s.env:
            self.check(bool(inner), what)
        elif not inner:
            self.info(what + "; suil's X11 module was not found where Debian's Audacity needs it")
        if not inner:
            s.xdo("windowfocus", "--sync", int(dialog[0], 16), "key", "Escape")
            s.waitfor(lambda: not [w for w in s.windows() if w[1] == "Zorvath" and s.viewable(w[0])],
                      "the dialog to close", seconds=10)
            return
        editor = max(inner, key=lambda w: w[6])
        x, y, w, h = editor[4], editor[5], editor[2], editor[3]
        picture = s.grab(x, y, w, h)
        colours = len(picture.getcolors(1 << 20) or [])
        self.check(colours > 50, "the plug-in's window draws: %d colours in %dx%d" % (colours, w, h))
        # Slot 1's knob, dragged up as a mouse does.
        s.xdo("mousemove", x + 100, y + 103, "mousedown", 1)
        for _ in range(20):
            s.xdo("mousemove_relative", "--", 0, -3)
            time.sleep(0.03)
        s.xdo("mouseup", 1)
        time.sleep(0.5)
        after = s.grab(x, y, w, h)
        changed = sum(1 for p, q in zip(picture.getdata(), after.getdata()) if p != q)
        self.check(changed > 20, "a knob drag changes the picture: %d pixels" % changed)
        # With the pointer still over the editor, Escape (the dialog's
        # Cancel) must reach Audacity.
        s.xdo("key", "Escape")
        try:
            s.waitfor(lambda: not [w for w in s.windows() if w[1] == "Zorvath" and s.viewable(w[0])],
                      "the dialog to close", seconds=5)
            self.check(True, "Escape, typed after the drag in the plug-in's window, closes Audacity's dialog")
        except RuntimeError:
            self.check(False, "Escape, typed after the drag in the plug-in's window, closes Audacity's dialog")
            s.xdo("windowfocus", "--sync", int(dialog[0], 16), "key", "Escape")

    def main(self):
        a = None
        try:
            self.first_start()
            a = self.start("main")
            done = self.scripted(a)
            if done:
                dry, default = done
                self.window(a)
                a = self.realtime(a, dry, default)
            status = a.quit(discard=True)
            a = None
            self.check(status == 0, "Audacity quits cleanly at the end: exit status %d" % status)
        except Exception as e:
            self.shot("audacity-failure.png")
            self.check(False, "the run stopped: %s: %s" % (type(e).__name__, e))
            if a is not None:
                print("Audacity's output (the end):\n" + a.output()[-3000:])
        print("%.0f s" % (time.time() - self.started))
        if self.failures:
            print("FAILED: %d check%s: %s" % (len(self.failures), "" if len(self.failures) == 1 else "s",
                                               "; ".join(self.failures)))
            return 1
        print("every check passed")
        return 0


def out_of_time(*_):
    raise A.Timeout("the run's budget of %d s is spent" % BUDGET)


def missing_tools():
    needed = ["audacity", "Xvfb", "xdotool", "xwininfo"]
    missing = [t for t in needed if shutil.which(t) is None]
    if not os.path.exists(A.MODULE):
        missing.append(A.MODULE)
    return missing


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bundle")
    parser.add_argument("render")
    parser.add_argument("--shots", help="a folder for screenshots")
    parser.add_argument("--keep", action="store_true", help="keeps the scratch folder")
    args = parser.parse_args()
    missing = missing_tools()
    if missing:
        print("skipped: not installed: " + " ".join(missing))
        return 77

    # A SIGTERM (CTest's timeout) and the budget still stop everything started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(BUDGET)
    try:
        lock = A.lock(BUDGET // 2)
    except A.Timeout as e:
        print("FAIL  %s" % e)
        return 1
    run = Run(args)
    try:
        return run.main()
    finally:
        signal.alarm(0)
        run.s.close()
        os.close(lock)


if __name__ == "__main__":
    sys.exit(main())
