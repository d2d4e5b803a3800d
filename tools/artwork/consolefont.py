"""The debug overlay's glyph atlas (font.png): code page 437 in 8 x 16 cells.

Glyphs come from the Terminus console font as Debian's console-setup-linux
package ships it (PSF1, gzip).  Terminus Font is under the SIL Open Font
License 1.1.  That build leaves out a few of the old PC dingbats and block
pieces; those few are drawn here from their well-known shapes (or derived
from glyphs the font does have), so every one of the 256 cells is filled.
"""

import gzip
import struct
import sys

from PIL import Image

PSF_FILES = [
    "/usr/share/consolefonts/Uni2-Terminus16.psf.gz",
    "/usr/share/consolefonts/Uni3-Terminus16.psf.gz",   # has the card suits and gender signs
]
PSF_PACKAGE = "console-setup-linux"

# What code page 437 shows for the control codes and 0x7f.
CP437_LOW = ("\u0000\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640"
             "\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193"
             "\u2192\u2190\u221f\u2194\u25b2\u25bc")

# This build draws the four pointer triangles as plain arrows; code page
# 437 shows solid triangles there, so those are drawn here too.
REDRAWN = {0x25BA, 0x25C4, 0x25B2, 0x25BC}


def cp437_to_unicode():
    table = [ord(c) for c in CP437_LOW] + list(range(0x20, 0x7F)) + [0x2302]
    table += [ord(bytes([b]).decode("cp437")) for b in range(0x80, 0x100)]
    return table


def read_psf1(path):
    """Glyph rows (one int per row, MSB = left pixel) keyed by code point."""
    try:
        data = gzip.open(path).read()
    except OSError:
        sys.exit("missing %s: apt-get install %s" % (path, PSF_PACKAGE))
    if data[:2] != b"\x36\x04":
        sys.exit("%s is not a PSF1 font" % path)
    mode, height = data[2], data[3]
    count = 512 if mode & 1 else 256
    glyphs = [list(data[4 + i * height: 4 + (i + 1) * height]) for i in range(count)]
    if not mode & 2:
        sys.exit("%s has no unicode table" % path)
    table = {}
    pos, index = 4 + count * height, 0
    while index < count and pos + 1 < len(data):
        (u,) = struct.unpack_from("<H", data, pos)
        pos += 2
        if u == 0xFFFF:
            index += 1
        elif u != 0xFFFE:
            table.setdefault(u, glyphs[index])
    return height, table


def _bits(rows):
    return [int(r.replace(".", "0").replace("#", "1"), 2) for r in rows]


# Hand-drawn stand-ins, 8 x 16, for what the font build lacks.
HEART = _bits(["........", "........", "........", "........", ".##.##..", "#######.",
               "#######.", "#######.", ".#####..", "..###...", "...#....", "........",
               "........", "........", "........", "........"])
NOTE = _bits(["........", "........", "...####.", "...#..#.", "...####.", "...#....",
              "...#....", "...#....", "...#....", ".###....", "####....", ".##.....",
              "........", "........", "........", "........"])
NOTES = _bits(["........", "........", ".######.", ".#....#.", ".######.", ".#....#.",
               ".#....#.", ".#....#.", ".#...##.", "##..###.", "##..###.", "....##..",
               "........", "........", "........", "........"])
CIRCLE = _bits(["........", "........", "........", "........", "........", "..####..",
                ".##..##.", ".#....#.", ".#....#.", ".##..##.", "..####..", "........",
                "........", "........", "........", "........"])


TRI_RIGHT = [0] * 4 + [0x80, 0xE0, 0xF8, 0xFE, 0xF8, 0xE0, 0x80] + [0] * 5
TRI_LEFT = [0] * 4 + [0x02, 0x0E, 0x3E, 0xFE, 0x3E, 0x0E, 0x02] + [0] * 5
TRI_UP = [0] * 5 + [0x10, 0x38, 0x38, 0x7C, 0x7C, 0xFE] + [0] * 5
TRI_DOWN = [0] * 5 + [0xFE, 0x7C, 0x7C, 0x38, 0x38, 0x10] + [0] * 5


def _invert(rows):
    return [(~r) & 0xFF for r in rows]


def build_glyphs():
    table = {}
    for path in reversed(PSF_FILES):       # first file wins
        height, t = read_psf1(path)
        if height != 16:
            sys.exit("%s is not 16 pixels tall" % path)
        table.update(t)
    extra = {
        0x2665: HEART,
        0x266A: NOTE,
        0x266B: NOTES,
        0x25CB: CIRCLE,
        0x25D9: _invert(CIRCLE),
        0x25D8: _invert(table.get(0x2022, [0] * 16)),
        0x2593: _invert(table.get(0x2591, [0] * 16)),
        0x25AC: [0] * 10 + [0xFF] * 4 + [0] * 2,
        0x2584: [0] * 8 + [0xFF] * 8,
        0x2580: [0xFF] * 8 + [0] * 8,
        0x258C: [0xF0] * 16,
        0x2590: [0x0F] * 16,
        0x25BA: TRI_RIGHT,
        0x25C4: TRI_LEFT,
        0x25B2: TRI_UP,
        0x25BC: TRI_DOWN,
    }
    glyphs, drawn = [], []
    for code, u in enumerate(cp437_to_unicode()):
        rows = None
        if code in (0, 0x20, 0xFF):
            rows = [0] * 16                 # blanks, whatever the font maps there
        elif u in table and u not in REDRAWN:
            rows = table[u]
        elif u in extra:
            rows = extra[u]
            drawn.append(code)
        if rows is None:
            sys.exit("no glyph for code page 437 character 0x%02x (U+%04X)" % (code, u))
        glyphs.append(rows)
    return glyphs, drawn


def make_font_atlas():
    glyphs, drawn = build_glyphs()
    img = Image.new("1", (128, 256), 0)
    px = img.load()
    for code, rows in enumerate(glyphs):
        ox, oy = (code % 16) * 8, (code // 16) * 16
        for y, bits in enumerate(rows):
            for x in range(8):
                if bits & (0x80 >> x):
                    px[ox + x, oy + y] = 1
    return img, drawn
