"""Debian's Audacity 3.2 as audacity_host.py drives it: a home, a virtual
display and a plug-in path of its own, and mod-script-pipe's pipes.

mod-script-pipe names its pipes /tmp/audacity_script_pipe.to.UID and
.from.UID: fixed in the module, whatever TMPDIR says, one pair per user. So
two runs as one user would talk to each other's Audacity; a lock in /tmp
lets one run at a time, and a pipe some other Audacity still reads (a
user's own, with the module on) stops the run instead of being taken over.
"""

import ctypes
import errno
import fcntl
import glob
import os
import re
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import xwindows  # noqa: E402

PIPE_TO = "/tmp/audacity_script_pipe.to.%d" % os.getuid()
PIPE_FROM = "/tmp/audacity_script_pipe.from.%d" % os.getuid()
LOCK = "/tmp/zorvath-audacity-script-pipe.%d.lock" % os.getuid()
MODULE = "/usr/lib/audacity/modules/mod-script-pipe.so"
URI = "https://framewright.example/plugins/zorvath"
# The menu command Audacity makes for the effect, named after its plug-in
# ID; its ':' keeps it out of reach of scripting's "Command:" syntax, so the
# effect's dialog is reached through a key bound to it.
MENU_ID = "Effect_LV2_Framewright Audio_Zorvath_" + URI
DIALOG_KEY = "ctrl+shift+F9"


def die_with_parent():
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Timeout(RuntimeError):
    pass


def lock(seconds):
    """The one run at a time that the pipes allow; waits `seconds` at most."""
    fd = os.open(LOCK, os.O_RDWR | os.O_CREAT, 0o600)
    end = time.time() + seconds
    while True:
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return fd
        except OSError as e:
            if e.errno not in (errno.EAGAIN, errno.EACCES) or time.time() > end:
                os.close(fd)
                raise Timeout("another run holds %s" % LOCK)
            time.sleep(0.5)


def pipe_reader_alive():
    """Whether some process reads the to-pipe: a FIFO without a reader
    refuses a non-blocking writer (ENXIO)."""
    try:
        fd = os.open(PIPE_TO, os.O_WRONLY | os.O_NONBLOCK)
    except OSError:
        return False
    os.close(fd)
    return True


def clear_stale_pipes():
    """Removes pipes no Audacity serves (left by a crash, or by the scanner
    child, which makes its own and dies), so that the ones found after a
    start are the new Audacity's."""
    if pipe_reader_alive():
        raise RuntimeError("%s is served by an Audacity this test did not start (a user's own, with "
                           "mod-script-pipe on); the test would drive it. Quit it first." % PIPE_TO)
    for path in (PIPE_TO, PIPE_FROM):
        try:
            if stat.S_ISFIFO(os.lstat(path).st_mode):
                os.unlink(path)
        except FileNotFoundError:
            pass


def module_datetime():
    """The module's time as Audacity writes it in [ModuleDateTime] (local
    time, ISO): a different one makes it a new module, not loaded."""
    return time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(os.stat(MODULE).st_mtime))


class Session(xwindows.Display):
    """A scratch folder with the isolated home, the copied bundle, a virtual
    display, and the programs started there; close() ends them."""

    def __init__(self, bundle, work=None, keep=False):
        self.tmp = tempfile.mkdtemp(prefix="zorvath-audacity-", dir=work)
        self.keep = keep
        self.processes = []
        self.logs = []
        xwindows.Display.__init__(self, {k: v for k, v in os.environ.items()
                                         if not k.startswith(("LV2_", "VST", "LADSPA", "DSSI", "AUDACITY"))})
        home = os.path.join(self.tmp, "home")
        self.config = os.path.join(home, ".config", "audacity")
        lv2 = os.path.join(self.tmp, "lv2")
        empty = os.path.join(self.tmp, "empty")
        for d in (self.config, lv2, empty, os.path.join(self.tmp, "run"), os.path.join(self.tmp, "tmp"),
                  os.path.join(self.tmp, "files")):
            os.makedirs(d)
        os.chmod(os.path.join(self.tmp, "run"), 0o700)
        # A copy, so that a rebuild during the run changes nothing.
        self.bundle = os.path.join(lv2, "Zorvath.lv2")
        shutil.copytree(bundle, self.bundle)
        self.files = os.path.join(self.tmp, "files")
        self.env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        XDG_RUNTIME_DIR=os.path.join(self.tmp, "run"), TMPDIR=os.path.join(self.tmp, "tmp"),
                        LV2_PATH=lv2, VST3_PATH=empty, VST_PATH=empty, LADSPA_PATH=empty, DSSI_PATH=empty,
                        LIBGL_ALWAYS_SOFTWARE="1", NO_AT_BRIDGE="1", GTK_A11Y="none")
        self.suil_shim()

    def suil_shim(self):
        """suilpath.c, compiled here and preloaded: Debian's Audacity 3.2.4
        tells suil its modules are in an empty folder name, so no X11 UI
        opens in it (see the file). Without suil's X11 module (or a C
        compiler) nothing is preloaded, and the window is reported missing."""
        found = glob.glob("/usr/lib/*/suil-0/libsuil_x11_in_gtk3.so") + glob.glob("/usr/lib/suil-0/libsuil_x11_in_gtk3.so")
        if not found or shutil.which("cc") is None:
            return
        shim = os.path.join(self.tmp, "suilpath.so")
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "suilpath.c")
        subprocess.run(["cc", "-shared", "-fPIC", "-O1", '-DSUIL_DIR="%s"' % os.path.dirname(found[0]), "-o", shim,
                        source, "-ldl"], check=True)
        self.env["LD_PRELOAD"] = shim

    def start(self, args, log, **kw):
        path = os.path.join(self.tmp, "%s-%d.log" % (log, len(self.logs)))
        self.logs.append(path)
        out = open(path, "w")
        p = subprocess.Popen(args, env=self.env, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                             start_new_session=True, preexec_fn=die_with_parent, **kw)
        p.log = path
        self.processes.append(p)
        return p

    def stop(self, p, wait=5):
        if p.poll() is None:
            try:
                os.killpg(p.pid, signal.SIGTERM)
                p.wait(wait)
            except (subprocess.TimeoutExpired, ProcessLookupError):
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait()

    def display(self, size=(1920, 1080)):
        xwindows.start_display(self.start, self.env, size)

    def close(self):
        for p in reversed(self.processes):
            self.stop(p)
        if not self.keep:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def write_config(self, extra=""):
        """audacity.cfg before a start: mod-script-pipe on (all three of its
        entries, or Audacity counts it new and leaves it off), the version
        this is (an older or missing one resets the splash setting, and the
        welcome dialog would show), 48 kHz 32-bit float projects, and saving
        an empty project not asked about."""
        path = os.path.join(self.config, "audacity.cfg")
        kept = ""
        if os.path.exists(path):
            kept = open(path).read()
        text = ("[Version]\nMajor=3\nMinor=2\nMicro=4\n"
                "[GUI]\nShowSplashScreen=0\nEmptyCanBeDirty=0\n"
                "[Module]\nmod-script-pipe=1\n"
                "[ModulePath]\nmod-script-pipe=%s\n"
                "[ModuleDateTime]\nmod-script-pipe=%s\n"
                "[SamplingRate]\nDefaultProjectSampleRate=48000\nDefaultProjectSampleFormatChoice=Format32BitFloat\n"
                % (MODULE, module_datetime()))
        if not kept:
            open(path, "w").write(text + extra)
            return
        # Later starts keep what Audacity wrote and set ours on top.
        for line in (text + extra).splitlines():
            if line.startswith("["):
                group = line
                continue
            key, value = line.split("=", 1)
            kept = set_cfg(kept, group, key, value)
        open(path, "w").write(kept)

    def cfg(self, name):
        path = os.path.join(self.config, name)
        return open(path).read() if os.path.exists(path) else ""


def set_cfg(text, group, key, value):
    """text, a wxFileConfig file, with key=value in [group]."""
    lines = text.splitlines()
    try:
        at = lines.index(group)
    except ValueError:
        return text.rstrip("\n") + "\n%s\n%s=%s\n" % (group, key, value)
    end = at + 1
    while end < len(lines) and not lines[end].startswith("["):
        if lines[end].split("=", 1)[0] == key:
            lines[end] = "%s=%s" % (key, value)
            return "\n".join(lines) + "\n"
        end += 1
    lines.insert(end, "%s=%s" % (key, value))
    return "\n".join(lines) + "\n"


def cfg_groups(text):
    """{group: {key: value}} of a wxFileConfig file."""
    groups, group = {}, ""
    for line in text.splitlines():
        if line.startswith("[") and line.endswith("]"):
            group = line[1:-1]
            groups.setdefault(group, {})
        elif "=" in line:
            key, value = line.split("=", 1)
            groups.setdefault(group, {})[key] = value
    return groups


class Audacity:
    """One Audacity process and its script pipe."""

    def __init__(self, s, what, pipe=True, seconds=60):
        self.s, self.what = s, what
        clear_stale_pipes()
        self.started = time.time()
        self.process = s.start(["audacity"], "audacity-" + what)
        self.w = self.r = None
        self.buf = b""
        if pipe:
            self.connect(seconds)

    def alive(self):
        return self.process.poll() is None

    def scanners(self):
        """Audacity's plug-in scanner children (`audacity --host PORT`)."""
        found = []
        try:
            children = open("/proc/%d/task/%d/children" % (self.process.pid, self.process.pid)).read().split()
        except OSError:
            return found
        for pid in children:
            try:
                if b"--host" in open("/proc/%s/cmdline" % pid, "rb").read():
                    found.append(int(pid))
            except OSError:
                pass
        return found

    def connect(self, seconds):
        """Opens the pipes once Audacity has made and listens to them: the
        to-pipe takes a writer only while Audacity's thread waits to read it."""
        end = time.time() + seconds
        while time.time() < end:
            if not self.alive():
                raise RuntimeError("Audacity (%s) ended before its pipe answered" % self.what)
            try:
                self.w = os.open(PIPE_TO, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError:
                time.sleep(0.2)
        else:
            raise Timeout("no script pipe after %d s (%s)" % (seconds, self.what))
        os.set_blocking(self.w, True)
        self.r = os.open(PIPE_FROM, os.O_RDONLY | os.O_NONBLOCK)
        # A command that comes before Audacity has its project gets no answer
        # at all, not even a status line; so numbered probes are sent until
        # one comes back. Answers come in order, so once the last probe's is
        # in, no other is still on its way.
        for probe in range(1, 1000):
            if time.time() > end:
                raise Timeout("no answer on the script pipe after %d s (%s)" % (seconds, self.what))
            try:
                reply = self.cmd("Message: Text=probe%d" % probe, seconds=2)
                while "probe%d" % probe not in reply:
                    reply = self.reply("Message: Text=probe%d" % probe, 2)
                return
            except Timeout:
                continue

    def cmd(self, text, seconds=60, ok=True):
        """Sends a scripting command; its reply without the status line.
        Audacity answers each with lines ending in "BatchCommand finished:
        OK" (or "Failed!") and an empty line. A command that opens a modal
        dialog gets no answer: the dialog waits for a user."""
        if len(text) >= 1000:
            raise ValueError("mod-script-pipe reads 1024 bytes a line at most")
        os.write(self.w, (text + "\n").encode())
        return self.reply(text, seconds, ok)

    def reply(self, text, seconds, ok=True):
        end = time.time() + seconds
        while True:
            m = re.search(rb"BatchCommand finished: ([^\n]*)\n\n", self.buf)
            if m:
                reply, self.buf = self.buf[:m.start()], self.buf[m.end():]
                status = m.group(1).decode()
                reply = reply.decode(errors="replace").strip("\n")
                if ok and status != "OK":
                    raise RuntimeError("%s: %s %s" % (text, status, reply))
                return reply
            left = end - time.time()
            if left <= 0 or not self.alive():
                raise Timeout("no answer to \"%s\" within %d s%s (a dialog open? windows: %s)"
                              % (text, seconds, "" if self.alive() else "; Audacity ended",
                                 ", ".join(sorted({w[1] for w in self.s.windows() if w[1]}))))
            if select.select([self.r], [], [], min(left, 0.5))[0]:
                chunk = os.read(self.r, 65536)
                if chunk:
                    self.buf += chunk
                else:
                    time.sleep(0.05)  # no writer yet

    def quit(self, seconds=30, discard=False):
        """Exit, as the menu does. A project with unsaved changes would ask
        "Save changes?" and wait for a user: with discard, its tracks are
        removed first, and an empty project is not asked about
        (EmptyCanBeDirty=0 in write_config). Returns the exit status."""
        if discard:
            self.cmd("SelectAll:")
            self.cmd("RemoveTracks:")
        try:
            os.write(self.w, b"Exit:\n")
        except OSError:
            pass
        return self.wait(seconds)

    def wait(self, seconds):
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            raise Timeout("Audacity (%s) still running %d s after being asked to quit" % (self.what, seconds))
        finally:
            for fd in (self.w, self.r):
                if fd is not None:
                    os.close(fd)
            self.w = self.r = None

    def mainwindow(self):
        # Named "Audacity" while the project has no name, then after it
        # (an import names it): the one large top-level window.
        return self.s.onscreen(lambda w: w[6] == 5 and w[2] >= 800 and w[3] >= 500, "Audacity's window")

    def output(self):
        return open(self.process.log, errors="replace").read()


def scan(s, seconds=90):
    """Audacity's first start in a new home: it scans the plug-ins in a
    child process (`audacity --host PORT`) and writes pluginregistry.cfg.
    That child makes its own script pipes, and ours is dead for the rest of
    the run, so this start only scans and is quit with Ctrl+Q; the scanner
    itself crashes as it exits, every time, whatever it scanned (Audacity's
    own fault). Returns the scanner children seen."""
    a = Audacity(s, "scan", pipe=False)
    end = time.time() + seconds
    seen, quiet = set(), None
    while True:
        if time.time() > end:
            raise Timeout("the plug-in scan did not end within %d s" % seconds)
        if not a.alive():
            raise RuntimeError("Audacity ended during its plug-in scan")
        now = a.scanners()
        seen.update(now)
        if now:
            quiet = None
        elif seen and quiet is None:
            quiet = time.time()
        # Done when the scanners have gone a while and the registry is written.
        if quiet and time.time() - quiet > 2 and URI in s.cfg("pluginregistry.cfg"):
            break
        time.sleep(0.1)
    top = a.mainwindow()
    s.xdo("windowfocus", "--sync", int(top[0], 16), "key", "ctrl+q")
    status = a.wait(30)
    if status != 0:
        raise RuntimeError("Audacity's scan start exited with %d" % status)
    return seen
