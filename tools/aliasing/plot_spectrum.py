#!/usr/bin/env python3
"""Draws the guide's aliasing picture from zorvath-aliasing --spectrum.

Usage: plot_spectrum.py DATA.json OUT.png
The same tone through the same module at 2x and at 16x oversampling: the
harmonics (at multiples of the tone) stand where they were, and what lies
between them is aliasing.
"""
import json
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def main():
    data = json.load(open(sys.argv[1]))
    hz = [b * data["binhz"] for b in range(len(data["2x"]))]
    fig, axes = plt.subplots(2, 1, figsize=(8, 5), sharex=True, sharey=True)
    for ax, key in zip(axes, ("2x", "16x")):
        ax.plot([f / 1000 for f in hz], data[key], linewidth=0.6, color="#b04020")
        ax.set_ylim(-160, 0)
        ax.set_xlim(0, 24)
        ax.set_ylabel("dBFS")
        ax.set_title(f'{data["case"]}, {key}', fontsize=10)
        ax.grid(alpha=0.3)
    axes[-1].set_xlabel("kHz")
    fig.tight_layout()
    fig.savefig(sys.argv[2], dpi=100)


if __name__ == "__main__":
    main()
