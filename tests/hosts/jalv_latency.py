#!/usr/bin/python3
"""The latency a real LV2 host reads from the plug-in's latency port once it
has restored a saved state holding an oversampling choice.

jalv (Debian's LV2 host, in its console form: no display) runs the built
LV2 bundle on a JACK server of our own (the set-up of jalv_host.py) and
restores a state folder as `jalv -l FOLDER` reopens one it saved. jalv
reads the latency port after each cycle and gives JACK that latency for its
ports, which `jack_lsp -l` prints. For each state it must be the latency
zorvath-render -v gives for the same choice in playback (jalv plays in
realtime, so a render factor must not count), and no JUCE assertion may
appear.

Usage: jalv_latency.py LV2_BUNDLE RENDERSTATE ZORVATH_RENDER [--rate HZ]
Exit code 77 (CTest's skip) when jalv, jackd or jack_lsp is missing.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import wave

from jalv_host import Session, verdict

# The state's name, renderstate's options for it, and zorvath-render's for
# the same choice in playback.
CASES = [
    ("8x linear phase", ["--oversampling", "8x", "--linear-phase"], ["--oversampling", "8x", "--linear-phase"]),
    ("2x linear phase, 16x offline", ["--oversampling", "2x", "--linear-phase", "--render-factor", "16"],
     ["--oversampling", "2x", "--linear-phase"]),
]


def state_folder(renderstate, rate, options, folder):
    """A folder as jalv saves one: state.ttl, the plug-in's state under the
    document's own URI (<>), which is where `jalv -l` looks for it."""
    ttl = subprocess.run([renderstate, rate, "--lv2preset", "state", *options], capture_output=True, text=True,
                         check=True).stdout
    os.makedirs(folder)
    with open(os.path.join(folder, "state.ttl"), "w") as f:
        f.write(re.sub(r"^<[^>]*:preset:[^>]*>$", "<>", ttl, count=1, flags=re.M))


def renderer_latency(render, rate, options, tmp):
    """The latency zorvath-render -v reports for the options, at the rate."""
    silence = os.path.join(tmp, "silence.wav")
    with wave.open(silence, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(int(rate))
        w.writeframes(bytes(4 * 480))
    out = subprocess.run([render, silence, os.path.join(tmp, "unused.wav"), "-v", "--dry-run", *options],
                         capture_output=True, text=True, check=True).stdout
    return int(re.search(r"^ *latency (\d+) sample", out, re.M).group(1))


def jack_latency(s, port, wanted, wait=10.0):
    """The playback latency JACK has for the port: as soon as it is the one
    wanted, else the last seen within `wait` seconds (None: no port)."""
    seen, end = None, time.time() + wait
    while time.time() < end:
        out = subprocess.run(["jack_lsp", "-l", port], env=s.env, capture_output=True, text=True).stdout
        found = re.search(r"port playback latency = \[ (\d+) (\d+) \]", out)
        if found:
            seen = int(found.group(2))
            if seen == wanted:
                break
        time.sleep(0.2)
    return seen


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bundle")
    parser.add_argument("renderstate")
    parser.add_argument("render")
    parser.add_argument("--rate", default="48000")
    args = parser.parse_args()

    missing = [t for t in ("jalv", "jackd", "jack_lsp") if shutil.which(t) is None]
    if missing:
        print("skipped: not installed: %s (tools/install-deps.sh installs them)" % " ".join(missing))
        return 77

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    s = Session(args.bundle, None, "true")
    failures = []
    started = time.time()
    try:
        s.start(["jackd", "-n", s.jack, "-d", "dummy", "-r", args.rate, "-p", "256"], "jackd")
        time.sleep(1.0)
        for i, (name, state, playback) in enumerate(CASES):
            folder = os.path.join(s.tmp, "state-%d" % i)
            state_folder(args.renderstate, args.rate, state, folder)
            wanted = renderer_latency(args.render, args.rate, playback, s.tmp)
            client = "zorvath-latency-%d" % i
            # stdin kept open: jalv's console quits at its end.
            jalv = s.start(["jalv", "-x", "-n", client, "-l", folder], "jalv", stdin=subprocess.PIPE)
            seen = jack_latency(s, client + ":audio_out_1", wanted)
            s.stop(jalv)
            print("%-30s jalv's latency %s, zorvath-render -v %d" % (name, seen, wanted))
            if seen != wanted:
                failures.append("%s: jalv gave JACK a latency of %s, zorvath-render -v %d %s"
                                % (name, seen, wanted, " ".join(playback)))
        if "JUCE Assertion failure" in s.output("jalv"):
            failures.append("a JUCE assertion in jalv's output")
            print(s.output("jalv"))
    finally:
        s.close()

    return verdict(failures, started, "jalv reports the latency of the restored oversampling choice in each state")


if __name__ == "__main__":
    sys.exit(main())
