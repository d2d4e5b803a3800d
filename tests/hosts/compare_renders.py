#!/usr/bin/python3
"""Renders from the Windows build against the Linux build's.

  compare_renders.py make-input FILE.wav
      writes the test input: 3 s of stereo 32-bit float at 48 kHz, two
      sines per channel, fixed-seed noise and a loud swell that drives every
      module into its curve.
  compare_renders.py compare FOLDER NAME...
      compares FOLDER/linux-NAME.wav with FOLDER/windows-NAME.wav for each
      preset NAME and prints how many samples are bit-identical and the
      largest difference; exit status 1 if any differs by more than BOUND.

Why not bit for bit: Linux evaluates the six costly curves (soft clip,
heavy, asym, sine fold, zero cross, fold) in vector kernels on SLEEF, whose
results are within one float rounding step of the per-sample maths; Windows
has no SLEEF and runs the per-sample maths on MinGW's C library, whose pow,
exp, log and sin round differently from glibc's in the last double bit now
and then. Either can move a module's output by one float step (2^-24 of its
size) on some samples; later modules, the filters and the output stage carry
such a step on without growing it by more than their gain (the output stage
limits at 100 and scales by at most 4). BOUND allows a few steps at full
scale.
"""

import math
import random
import struct
import sys

RATE = 48000
SECONDS = 3
BOUND = 1e-5


def write_float_wav(path, channels):
    frames = len(channels[0])
    data = bytearray()
    for i in range(frames):
        for c in channels:
            data += struct.pack("<f", c[i])
    fmt = struct.pack("<HHIIHH", 3, len(channels), RATE, RATE * 4 * len(channels), 4 * len(channels), 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read_float_wav(path):
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise ValueError(path + " is not a WAV file")
    at, channels, data = 12, None, None
    while at + 8 <= len(blob):
        kind, size = blob[at:at + 4], struct.unpack("<I", blob[at + 4:at + 8])[0]
        body = blob[at + 8:at + 8 + size]
        if kind == b"fmt ":
            tag, channels, _, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if bits != 32 or tag not in (3, 0xFFFE):
                raise ValueError(path + " is not 32-bit float")
        elif kind == b"data":
            data = body
        at += 8 + size + (size & 1)
    values = struct.unpack("<%df" % (len(data) // 4), data)
    return [values[c::channels] for c in range(channels)]


def make_input(path):
    noise = random.Random(1234)
    left, right = [], []
    for n in range(RATE * SECONDS):
        t = n / RATE
        swell = 0.05 + 1.4 * min(1.0, t / 2.0)
        left.append(swell * (0.5 * math.sin(2 * math.pi * 110 * t) + 0.3 * math.sin(2 * math.pi * 1650 * t))
                    + 0.05 * noise.uniform(-1, 1))
        right.append(swell * (0.5 * math.sin(2 * math.pi * 165 * t) + 0.3 * math.sin(2 * math.pi * 2475 * t))
                     + 0.05 * noise.uniform(-1, 1))
    write_float_wav(path, [left, right])


def compare(folder, names):
    worst = 0.0
    ok = True
    for name in names:
        a = read_float_wav("%s/linux-%s.wav" % (folder, name))
        b = read_float_wav("%s/windows-%s.wav" % (folder, name))
        if len(a) != len(b) or any(len(x) != len(y) for x, y in zip(a, b)):
            print("  %-22s different shapes" % name)
            ok = False
            continue
        total = same = 0
        largest = 0.0
        for x, y in zip(a, b):
            for p, q in zip(x, y):
                total += 1
                if p == q or (math.isnan(p) and math.isnan(q)):
                    same += 1
                else:
                    largest = max(largest, abs(p - q))
        worst = max(worst, largest)
        within = largest <= BOUND
        ok = ok and within
        print("  %-22s %6.2f %% of samples bit-identical, largest difference %.3g%s"
              % (name, 100.0 * same / total, largest, "" if within else "  (beyond %.0e)" % BOUND))
    print("largest difference over all presets: %.3g (bound %.0e)" % (worst, BOUND))
    return ok


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "make-input":
        make_input(sys.argv[2])
        return 0
    if len(sys.argv) >= 4 and sys.argv[1] == "compare":
        return 0 if compare(sys.argv[2], sys.argv[3:]) else 1
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
