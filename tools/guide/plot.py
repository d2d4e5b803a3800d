#!/usr/bin/python3
"""Draws the user's guide's pictures from zorvath-guide's measurements.

    /usr/bin/python3 tools/guide/plot.py DATA.json OUTDIR

Writes OUTDIR/<type>.png, 480 x 300 pixels, for every picture in DATA.json:
transfer curves, magnitude responses and before/after waveforms. Uses
Debian's python3-matplotlib (hence /usr/bin/python3, not whatever python3
comes first on the PATH). The measuring is all in zorvath-guide; this only
draws what it was given.
"""

import json
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.ticker import FixedLocator, NullLocator  # noqa: E402

WIDTH, HEIGHT, DPI = 4.8, 3.0, 100
COLOURS = ["#1f5fa8", "#d4553a", "#3a9a4a", "#8a4fb0"]
CHANNEL_COLOURS = ["#1f5fa8", "#d4553a"]
CHANNEL_NAMES = ["left", "right"]

plt.rcParams.update(
    {
        "font.size": 7.5,
        "axes.titlesize": 8.5,
        "axes.labelsize": 7.5,
        "legend.fontsize": 7,
        "xtick.labelsize": 7,
        "ytick.labelsize": 7,
        "axes.grid": True,
        "grid.color": "#dddddd",
        "grid.linewidth": 0.6,
        "lines.linewidth": 1.3,
    }
)


def save(figure, path):
    # No software tag, so that the same data gives the same bytes.
    figure.savefig(path, dpi=DPI, metadata={"Software": None})
    plt.close(figure)


def curve(picture, path):
    figure, axes = plt.subplots(figsize=(WIDTH, HEIGHT))
    x = picture["x"]
    axes.plot([-1, 1], [-1, 1], color="#999999", linewidth=0.8, linestyle="--", label="in = out")
    low, high = -1.05, 1.05
    for i, series in enumerate(picture["series"]):
        y = series["values"]
        axes.plot(x, y, color=COLOURS[i % len(COLOURS)], label=series["label"])
        low, high = min(low, min(y)), max(high, max(y))
    margin = 0.05 * (high - low)
    axes.set_ylim(low - margin, high + margin)
    axes.set_xlim(-1, 1)
    axes.set_xlabel("input")
    axes.set_ylabel("output")
    axes.set_title(picture["caption"])
    # Beside the plot, where it can never hide a curve.
    axes.legend(title=picture["legend"], title_fontsize=7, loc="upper left", bbox_to_anchor=(1.01, 1.0))
    figure.tight_layout(pad=0.4)
    save(figure, path)


def hertz(f):
    return f"{f / 1000:g}k" if f >= 1000 else f"{f:g}"


def response(picture, path):
    figure, axes = plt.subplots(figsize=(WIDTH, HEIGHT))
    f = picture["frequencies"]
    low, high = 0.0, 0.0
    for i, series in enumerate(picture["series"]):
        db = series["values"]
        axes.semilogx(f, db, color=COLOURS[i % len(COLOURS)], label=series["label"])
        low, high = min(low, min(db)), max(high, max(db))
    axes.set_xlim(20, 20000)
    ticks = [20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000]
    axes.xaxis.set_major_locator(FixedLocator(ticks))
    axes.xaxis.set_minor_locator(NullLocator())
    axes.set_xticklabels([hertz(t) for t in ticks])
    axes.set_ylim(max(low, -42.0) - 3.0, high + 3.0)
    axes.set_xlabel("frequency (Hz)")
    axes.set_ylabel("level (dB)")
    axes.set_title(picture["caption"])
    axes.legend(title=picture["legend"], title_fontsize=7, loc="best", framealpha=0.9)
    figure.tight_layout(pad=0.4)
    save(figure, path)


def wave(picture, path):
    panels = picture["panels"]
    figure, rows = plt.subplots(len(panels), 1, figsize=(WIDTH, HEIGHT), sharex=True, sharey=True)
    t = picture["time"]
    stereo = len(panels[0]["values"]) > 1
    peak = max(abs(v) for panel in panels for channel in panel["values"] for v in channel)
    for row, panel in zip(rows, panels):
        for c, samples in enumerate(panel["values"]):
            label = CHANNEL_NAMES[c] if stereo else None
            # Left drawn wider than right, so that where both channels are
            # the same the left one still shows around the right one.
            width = 2.2 if stereo and c == 0 else 1.1
            row.plot(t, samples, color=CHANNEL_COLOURS[c], linewidth=width, label=label)
        row.axhline(0.0, color="#999999", linewidth=0.6)
        row.set_ylim(-1.1 * peak, 1.1 * peak)
        row.set_ylabel(panel["label"])
    rows[0].set_title(picture["caption"], loc="left")
    if stereo:
        rows[0].legend(loc="lower right", bbox_to_anchor=(1.0, 1.0), ncol=2, frameon=False, borderaxespad=0.1)
    rows[-1].set_xlabel("time (ms)")
    rows[-1].set_xlim(t[0], t[-1])
    figure.tight_layout(pad=0.4, h_pad=0.2)
    save(figure, path)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: plot.py DATA.json OUTDIR")
    with open(sys.argv[1]) as f:
        data = json.load(f)
    os.makedirs(sys.argv[2], exist_ok=True)
    draw = {"curve": curve, "response": response, "wave": wave}
    for picture in data["pictures"]:
        path = os.path.join(sys.argv[2], picture["name"] + ".png")
        draw[picture["kind"]](picture, path)
        print(path)


if __name__ == "__main__":
    main()
