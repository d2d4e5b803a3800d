#!/usr/bin/python3
"""Draws the application icons (packaging/icons/) from the editor's images.

    /usr/bin/python3 tools/artwork/make_icons.py [--out DIR]

The icon is the Soft Clip module in small: its knob piece from
resources/elements.png in the module's colours on a plate of its background
colour, under the Z of the word mark (resources/logo.png) in its text colour.
Nothing is drawn from scratch, so the icon follows the artwork when that is
regenerated; run this afterwards and commit the PNGs.  Needs Debian's
python3-pil only.  The output is deterministic.
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from PIL import Image, ImageChops, ImageDraw, ImageFilter  # noqa: E402

import modtable  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
RESOURCES = os.path.join(ROOT, "resources")
DEFAULT_OUT = os.path.join(ROOT, "packaging", "icons")

SIZES = (48, 128, 256)
WORK = 1024                  # drawn at this size, then reduced to each size

MODULE = 1                   # Soft Clip
KNOB_CELL = 2                # its knob piece in elements.png
CELL = 192                   # knob cells are 192 x 192 texels
LETTER_Z = (282, 314)        # texel rows of the Z in logo.png (it reads upwards)


def knob_piece(name, bg, tx, kn):
    """The knob cell composed as the editor's shader does: premultiplied
    weights of the background, text and knob colours, alpha = coverage."""
    atlas = Image.open(os.path.join(RESOURCES, name)).convert("RGBA")
    column, row = divmod(KNOB_CELL, 6)
    cell = atlas.crop((column * CELL, row * CELL, (column + 1) * CELL, (row + 1) * CELL))
    r, g, b, a = cell.split()
    channels = []
    for i in range(3):
        # premultiplied: weight x colour, summed over the three colours
        mixed = [min(255, (wr * bg[i] + wg * tx[i] + wb * kn[i]) // 256)
                 for wr, wg, wb in zip(r.getdata(), g.getdata(), b.getdata())]
        channel = Image.new("L", cell.size)
        channel.putdata(mixed)
        channels.append(channel)
    premultiplied = Image.merge("RGBA", (*channels, a))
    return premultiplied


def letter_mask(name):
    """The Z of the word mark, upright, as a coverage mask."""
    logo = Image.open(os.path.join(RESOURCES, name)).convert("L")
    top, bottom = LETTER_Z
    letter = logo.crop((0, top, logo.width, bottom))
    letter = letter.crop(letter.getbbox())
    # The word mark reads from bottom to top: a quarter turn clockwise
    # stands the letter up.
    return letter.transpose(Image.Transpose.ROTATE_270)


def over_premultiplied(base, layer, position):
    """Composites a premultiplied RGBA layer onto an RGB image."""
    x, y = position
    region = base.crop((x, y, x + layer.width, y + layer.height))
    *colour, alpha = layer.split()
    inverse = ImageChops.invert(alpha)
    under = [ImageChops.multiply(c, inverse) for c in region.split()]
    summed = [ImageChops.add(u, c) for u, c in zip(under, colour)]
    base.paste(Image.merge("RGB", summed), (x, y))


def make_icon():
    _, _, bg, tx, kn, _, _ = modtable.MODULES[MODULE]
    radius = WORK * 18 // 100
    inset = WORK // 32

    plate = Image.new("L", (WORK, WORK), 0)
    ImageDraw.Draw(plate).rounded_rectangle(
        (inset, inset, WORK - 1 - inset, WORK - 1 - inset), radius=radius, fill=255)

    picture = Image.new("RGB", (WORK, WORK), bg)
    # A darker rim, as the module faces have.
    rim = plate.filter(ImageFilter.MinFilter(2 * (WORK // 128) + 1))
    darker = tuple(c * 3 // 4 for c in bg)
    picture.paste(darker, (0, 0), ImageChops.subtract(plate, rim))

    # The knob, big, in the lower part of the plate.
    knob = knob_piece("elements.png", bg, tx, kn)
    scale = 5
    knob = knob.resize((CELL * scale, CELL * scale), Image.Resampling.BICUBIC)
    knob_centre = (WORK // 2, WORK * 61 // 100)
    over_premultiplied(picture, knob, (knob_centre[0] - knob.width // 2, knob_centre[1] - knob.height // 2))

    # The Z above it, taller than in the word mark (where the letters are
    # stretched wide along the strip) so that it reads at 48 pixels.
    z = letter_mask("logo.png")
    width = WORK * 44 // 100
    height = width * 55 // 100
    # Smooth the 1x texels into clean edges: enlarge softly, blur away the
    # texel steps, then cut at half coverage (antialiased again when reduced).
    z = z.resize((width, height), Image.Resampling.BICUBIC)
    z = z.filter(ImageFilter.GaussianBlur(WORK / 160)).point(lambda v: 255 if v >= 128 else 0)
    picture.paste(tx, (WORK // 2 - width // 2, WORK * 13 // 100), z)

    icon = picture.convert("RGBA")
    icon.putalpha(plate)
    return icon


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=DEFAULT_OUT, help="folder for zorvath-SIZE.png")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    icon = make_icon()
    for size in SIZES:
        path = os.path.join(args.out, f"zorvath-{size}.png")
        icon.resize((size, size), Image.Resampling.LANCZOS).save(path, optimize=True)
        print(path)


if __name__ == "__main__":
    main()
