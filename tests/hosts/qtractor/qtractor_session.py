"""Qtractor (Debian's 0.9.31, LV2 host) driven as a user drives it, for the
host tests here: a virtual display, a JACK server of its own (dummy backend),
a home of its own and an LV2_PATH holding copies of the bundles under test
only (jalv_host.Session's set-up), the session given on the command line,
menus through their keys and dialogs with xdotool's pointer.

Qtractor has no command-line render and will not start its engine without
an ALSA sequencer, which a container lacks (/dev/snd/seq): noseq.c beside
this file stands in for it, compiled into the test's scratch folder and
preloaded. SIGUSR1 makes Qtractor save its session to its own file with no
dialog, which is how the tests read what Qtractor keeps of a plug-in.
"""

import base64
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ET
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import jalv_host as jh  # noqa: E402  (the session set-up and the state text)

ZORVATH = "https://framewright.example/plugins/zorvath"
CALF_SATURATOR = "http://calf.sourceforge.net/plugins/Saturator"
RATE = 48000

# Qtractor's settings for a fresh home: exports as 32-bit float WAV
# (format 3 of its list), no autosave and no confirmations that would open
# a dialog of their own, the generic form (not the plug-in's window) on a
# double-click, the message log on standard output rather than in its
# window.
CONFIG = """[AutoSave]
Enabled=false

[Options]
Audio\\ExportExt=wav
Audio\\ExportType=0
Audio\\ExportFormat=3
Display\\StdoutCapture=false
Display\\ConfirmRemove=false

[Plugins]
OpenEditor=false
QueryEditorType=false
"""


def missing_tools():
    return [t for t in ("qtractor", "jackd", "jack_lsp", "xdotool", "xwininfo", "xprop", "Xvfb", "cc")
            if shutil.which(t) is None]


def session_xml(name, folder, wav, frames, plugins):
    """A session as Qtractor 0.9.31 saves one: a stereo Master bus, one audio
    track with latency compensation on, holding the clip `wav` (frames long)
    from time 0, and `plugins` (LV2 URIs) inserted in order."""
    inserts = "".join("""
    <plugin type="LV2">
     <filename>%s</filename>
     <index>0</index>
     <preset></preset>
     <activated>1</activated>
     <configs/>
     <params/>
    </plugin>""" % uri for uri in plugins)
    return """<!DOCTYPE qtractorSession>
<session name="%(name)s" version="Qtractor 0.9.31">
 <properties>
  <directory>%(folder)s</directory>
  <sample-rate>%(rate)d</sample-rate>
  <tempo>120</tempo>
  <ticks-per-beat>960</ticks-per-beat>
  <beats-per-bar>4</beats-per-bar>
  <beat-divisor>2</beat-divisor>
 </properties>
 <files>
  <audio-list>
   <file name="%(wav)s">%(wav)s</file>
  </audio-list>
  <midi-list/>
 </files>
 <devices>
  <audio-engine>
   <audio-control>
    <transport-mode>duplex</transport-mode>
    <timebase>0</timebase>
   </audio-control>
   <audio-bus mode="duplex" name="Master">
    <monitor>0</monitor>
    <channels>2</channels>
    <auto-connect>0</auto-connect>
   </audio-bus>
  </audio-engine>
 </devices>
 <tracks>
  <track name="Track 1" type="audio">
   <properties>
    <input-bus>Master</input-bus>
    <output-bus>Master</output-bus>
    <plugin-list-latency>1</plugin-list-latency>
   </properties>
   <state>
    <mute>0</mute>
    <solo>0</solo>
    <record>0</record>
    <monitor>0</monitor>
    <gain>1</gain>
    <panning>0</panning>
   </state>
   <clips>
    <clip name="in">
     <properties>
      <name>in</name>
      <start>0</start>
      <offset>0</offset>
      <length>%(frames)d</length>
      <gain>1</gain>
      <panning>0</panning>
      <fade-in type="Linear">0</fade-in>
      <fade-out type="Linear">0</fade-out>
     </properties>
     <audio-clip>
      <filename>%(wav)s</filename>
      <time-stretch>1</time-stretch>
      <pitch-shift>1</pitch-shift>
     </audio-clip>
    </clip>
   </clips>
   <plugins>%(inserts)s
   </plugins>
  </track>
 </tracks>
</session>
""" % dict(name=name, folder=folder, rate=RATE, wav=wav, frames=frames, inserts=inserts)


def saved_plugins(path):
    """Each LV2 <plugin> of a saved session's tracks: its URI, preset name,
    the state Qtractor keeps for it (the Turtle text of the LV2 state it
    took, from <configs>, or None) and its <params> as {name: value}."""
    found = []
    for plugin in ET.parse(path).getroot().iterfind("tracks/track/plugins/plugin[@type='LV2']"):
        state = None
        for config in plugin.iterfind("configs/config[@key='urn:qtractor:state#key']"):
            # qCompress: the length in four bytes, then zlib.
            blob = base64.b64decode("".join(config.text.split()))
            state = zlib.decompress(blob[4:]).decode()
        found.append(dict(uri=plugin.findtext("filename"), preset=plugin.findtext("preset") or "",
                          state=state,
                          params={p.get("name"): float(p.text) for p in plugin.iterfind("params/param")}))
    return found


def zorvath_blob(ttl):
    """The bytes Zorvath gave the host to keep (zorvath-render --state
    reads them), from its StateString in an LV2 state's Turtle."""
    m = re.search(r'StateString>\s+"([^"]+)"', ttl or "")
    return jh.juce_base64(m.group(1)) if m else None


def zorvath_state(ttl):
    """Zorvath's state text (jalv_host.livepreset reads it) in an LV2
    state's Turtle."""
    blob = zorvath_blob(ttl)
    return jh.statetext(blob) if blob is not None else None


def preset_labels(bundle):
    """The labels of the bundle's factory presets, as its manifest lists them."""
    manifest = open(os.path.join(bundle, "manifest.ttl")).read()
    return [re.search(r'rdfs:label "([^"]+)"', block).group(1)
            for block in manifest.split("\n\n") if "a pset:Preset" in block]


def preset_state(bundle, label):
    """The state text an instance at its defaults gives back after loading
    a factory preset of the bundle: the preset's file carries no
    oversampling choice (three zeros after the programs), so the instance
    keeps its own, 2x low latency, and level matching off."""
    manifest = open(os.path.join(bundle, "manifest.ttl")).read()
    for block in manifest.split("\n\n"):
        if 'rdfs:label "%s"' % label in block:
            ttl = re.search(r"rdfs:seeAlso <([^>]+)>", block).group(1)
            text = zorvath_state(open(os.path.join(bundle, ttl)).read())
            if text is not None and text.endswith("\n0\n0\n0\n"):
                text = text[: -len("0\n0\n0\n")] + "2\n0\n0\n0\n"
            return text
    raise KeyError(label)


class Session(jh.Session):
    """jalv_host's display, JACK server and home, with Qtractor's settings,
    the ALSA stand-in built, and an LV2 folder of copies of `bundles`."""

    def __init__(self, bundles):
        # (No Standalone here; `true` stands in for xclosewindow --intern:
        # Qtractor needs none of the atoms it makes.)
        jh.Session.__init__(self, bundles[0], None, "true")
        lv2 = os.path.join(self.tmp, "lv2")
        os.makedirs(lv2)
        for bundle in bundles:
            shutil.copytree(bundle, os.path.join(lv2, os.path.basename(os.path.normpath(bundle))))
        runtime = os.path.join(self.tmp, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env.update(LV2_PATH=lv2, XDG_RUNTIME_DIR=runtime,
                        XDG_CACHE_HOME=os.path.join(self.env["HOME"], ".cache"))
        config = os.path.join(self.env["XDG_CONFIG_HOME"], "rncbc.org")
        os.makedirs(config)
        with open(os.path.join(config, "Qtractor.conf"), "w") as f:
            f.write(CONFIG)
        self.shim = os.path.join(self.tmp, "noseq.so")
        subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-o", self.shim, os.path.join(HERE, "noseq.c")],
                       check=True)
        self.folder = os.path.join(self.tmp, "session")
        os.makedirs(self.folder)

    def start_jack(self):
        self.start(["jackd", "-n", self.jack, "-d", "dummy", "-r", str(RATE), "-p", "256"], "jackd")
        # Qtractor gives up on a server that does not answer yet.
        end = time.time() + 15
        while subprocess.run(["jack_lsp"], env=self.env, capture_output=True).returncode != 0:
            if time.time() > end:
                raise RuntimeError("jackd did not start: " + self.output("jackd"))
            time.sleep(0.2)

    def write_session(self, name, wav, frames, plugins):
        path = os.path.join(self.folder, name + ".qtr")
        with open(path, "w") as f:
            f.write(session_xml(name, self.folder, wav, frames, plugins))
        return path

    def away(self):
        """The pointer off every window, so that nothing drawn is a hover."""
        self.xdo("mousemove", 1270, 890)


class Qtractor:
    """One Qtractor process with a session file open."""

    def __init__(self, s, path, preload=(), **env):
        self.s, self.path = s, path
        env = dict(s.env, LD_PRELOAD=" ".join((s.shim,) + tuple(preload)), **env)
        for attempt in range(3):
            log = len(s.output("qtractor"))
            saved, s.env = s.env, env
            try:
                self.process = s.start(["qtractor", path], "qtractor")
            finally:
                s.env = saved
            # Its title names the session file once the session is open. Two
            # JACK clients opening at one moment, each on a server of its own
            # (two such tests at once), now and then leave one of them
            # without a client ("Cannot open Qtractor client", and Qtractor
            # waits in a dialog): Qtractor is started again.
            refused = lambda: "Cannot open Qtractor client" in s.output("qtractor")[log:]
            found = s.waitfor(lambda: refused() or next(
                (w for w in s.windows() if w[1].startswith(path + " ") and w[1].endswith("Qtractor")
                 and s.viewable(w[0])), None), "Qtractor's main window with " + os.path.basename(path),
                seconds=60)
            if found is not True:
                self.main = s.onscreen(lambda w: w[0] == found[0], "Qtractor's main window")
                return
            s.stop(self.process, wait=1)
            print("INFO  Qtractor had no JACK client (attempt %d); started again" % (attempt + 1), flush=True)
            time.sleep(1.0 + attempt)
        raise RuntimeError("Qtractor had no JACK client three times: " + s.output("qtractor")[-2000:])

    def windows(self, prefix, wide=True):
        """Qtractor's windows whose title starts with `prefix`: its forms
        and dialogs (wide) or the frames of plug-in windows (not wide; as
        narrow as the editor, 152 pixels at scale 1)."""
        s = self.s
        return [w for w in s.windows() if w[1].startswith(prefix) and w[1].endswith("Qtractor")
                and (w[2] >= 300) == wide and w[6] <= 5 and s.viewable(w[0])]

    def window(self, prefix, what, wide=True, seconds=30):
        return self.s.steady(lambda: next(iter(self.windows(prefix, wide)), None), what, hold=0.3,
                             seconds=seconds)

    def gone(self, prefix, what, wide=True, seconds=60):
        self.s.waitfor(lambda: not self.windows(prefix, wide), what + " to close", seconds=seconds)

    def focus(self, window=None):
        self.s.xdo("windowfocus", "--sync", int((window or self.main)[0], 16))

    def save(self):
        """The session saved to its file (SIGUSR1, as a session manager asks
        for it), once the file has been written anew: saved_plugins()."""
        before = os.stat(self.path).st_mtime_ns
        self.process.send_signal(signal.SIGUSR1)
        self.s.waitfor(lambda: os.stat(self.path).st_mtime_ns != before, "Qtractor to save the session")
        time.sleep(0.3)  # (one write, but let it close the file)
        return saved_plugins(self.path)

    def close(self):
        """Saved first, so that Qtractor quits on SIGTERM with no question
        and closes its JACK client (one it is killed with stays in the
        server's books a while)."""
        self.save()
        self.s.stop(self.process, wait=10)

    # -- the track's inserts -------------------------------------------------
    # The track header's list of inserts, in a fresh home's layout (the main
    # window at its default size): the middle of the first entry, relative
    # to the main window, and the height of an entry.
    INSERTS = (180, 179)
    INSERT_ROW = 16

    def insert_at(self, index):
        return self.main[4] + self.INSERTS[0], self.main[5] + self.INSERTS[1] + index * self.INSERT_ROW

    def form(self, title, index=0):
        """The insert's generic form, which a double-click on its entry
        opens."""
        s = self.s
        x, y = self.insert_at(index)
        for attempt in range(3):
            s.xdo("mousemove", x, y, "click", "--repeat", 2, "--delay", 80, 1)
            try:
                return self.window(title + " - Track 1", "the form of " + title, seconds=10)
            except RuntimeError:
                if attempt == 2:
                    raise
                print("INFO  no form after a double-click on the insert; double-clicked again", flush=True)

    PRESETS = (180, 15)  # the form's preset list's arrow, relative to it

    def preset_list(self, form):
        s = self.s
        self.focus(form)
        return s.click_for(form[4] + self.PRESETS[0], form[5] + self.PRESETS[1], 1,
                           lambda w: w[1] == "Qtractor" and w[3] > 60 and w[5] > form[5] and s.viewable(w[0]),
                           "the preset list")

    def preset(self, form, name=None, index=None):
        """Chooses a preset from the form's list, by its name (typed: the
        list jumps to it) or by its place in the list (from the top)."""
        s = self.s
        popup = self.preset_list(form)
        if name is not None:
            s.xdo("type", "--delay", 40, name)
        else:
            s.xdo("key", "Home", *(["Down"] * index))
        s.xdo("key", "Return")
        s.waitfor(lambda: not s.viewable(popup[0]), "the preset list to close")

    EDIT = (507, 15)  # the form's Edit button (the plug-in's own window)

    def editor(self, form, title):
        """Opens the plug-in's own window with the form's Edit button: the
        plug-in's window inside Qtractor's frame, (frame, x, y, w, h) once it
        has drawn."""
        s = self.s
        s.xdo("mousemove", form[4] + self.EDIT[0], form[5] + self.EDIT[1], "click", 1)
        frame = self.window(title + " - Track 1", "the frame of the plug-in's window", wide=False)
        return self.inside(frame)

    def inside(self, frame, height=None, seconds=30):
        """The plug-in's window in `frame` (the deepest window there), once
        it has stayed put (at `height`, when given) and drawn."""
        s = self.s

        def find():
            top = next((w for w in s.windows() if w[0] == frame[0]), None)
            inside = [w for w in s.windows(frame[0]) if w[2] >= 100] if top else []
            if not inside:
                return None
            w = max(inside, key=lambda w: w[6])
            if height is not None and w[3] != height:
                return None
            return top, w[4], w[5], w[2], w[3]
        found = s.steady(find, "the plug-in's window", seconds=seconds)
        s.waitfor(lambda: len(s.grab(*found[1:]).getcolors(1 << 20) or []) > 50, "the plug-in's window drawn")
        return found

    def close_editor(self, form, frame):
        s = self.s
        s.xdo("mousemove", form[4] + self.EDIT[0], form[5] + self.EDIT[1], "click", 1)
        s.waitfor(lambda: not s.viewable(frame[0]), "the plug-in's window to close")

    def remove(self, index=0):
        """Removes the insert with its entry's right-click menu (Remove)."""
        s = self.s
        x, y = self.insert_at(index)
        s.xdo("mousemove", x, y, "click", 1)
        menu = s.click_for(x, y, 3, lambda w: w[1] == "Qtractor" and w[2] > 100 and w[3] > 100
                           and s.viewable(w[0]), "the insert's menu")
        s.xdo("key", "r")
        s.waitfor(lambda: not s.viewable(menu[0]), "the menu to close")

    def undo(self):
        self.focus()
        self.s.xdo("key", "ctrl+z")

    # -- export ----------------------------------------------------------------
    # In the Export Audio Tracks dialog, relative to it: the first output
    # bus (Master) and the OK button.
    EXPORT_BUS = (260, 147)
    EXPORT_OK = (297, 345)

    def export(self, path):
        """Track > Export Tracks > Audio, the whole session through the
        Master bus into `path` (a new file); returns once it is written."""
        s = self.s
        for attempt in range(3):
            # The menus by their keys: Track, Export Tracks, Audio.
            self.focus()
            s.xdo("key", "alt+t")
            time.sleep(0.4)
            s.xdo("key", "x")
            time.sleep(0.4)
            s.xdo("key", "a")
            try:
                dialog = self.window("Export Audio Tracks", "the export dialog", seconds=10)
                break
            except RuntimeError:
                if attempt == 2:
                    raise
                s.xdo("key", "Escape", "Escape")
                print("INFO  no export dialog after Track > Export Tracks > Audio; asked again", flush=True)
        self.focus(dialog)
        s.xdo("key", "ctrl+a")
        s.xdo("type", "--delay", 2, path)
        # OK stays disabled until an output bus is chosen.
        s.xdo("mousemove", dialog[4] + self.EXPORT_BUS[0], dialog[5] + self.EXPORT_BUS[1], "click", 1)
        time.sleep(0.3)
        s.xdo("mousemove", dialog[4] + self.EXPORT_OK[0], dialog[5] + self.EXPORT_OK[1], "click", 1)
        self.gone("Export Audio Tracks", "the export dialog")
        s.waitfor(lambda: os.path.exists(path), "the exported file " + path)
        return path
