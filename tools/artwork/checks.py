"""Checks the generated PNGs against what the editor's shaders assume.

Each check guards a mistake that would look wrong on screen but that no
compiler or C++ test would notice: a label with alpha, a knob piece that
leaks into the label cells, a shine mask that misses the badge letters, a
seam row that is not uniform, faces that overlap where they stack.
"""

import os

from PIL import Image, ImageChops

EXPECTED = {
    "basemon.png": ((304, 534), ("RGB",)),
    "logo.png": ((19, 327), ("L",)),
    "elements.png": ((960, 1152), ("RGBA",)),
    "modules.png": ((2552, 89), ("RGB",)),
    "selector.png": ((114, 506), ("RGB",)),
    "font.png": ((128, 256), ("1", "L")),
}
KNOB_CELLS = [c for c in range(1, 29) if c != 23]
SEAM_ROW = int(0.35 * 534)


def _max(img, box=None):
    return (img.crop(box) if box else img).getextrema()[1]


def run(folder):
    problems = []
    imgs = {}
    for name, (size, modes) in EXPECTED.items():
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            problems.append("%s is missing" % name)
            continue
        img = Image.open(path)
        if img.size != size or img.mode not in modes:
            problems.append("%s is %s %s, expected %s %s" % (name, img.size, img.mode, size, modes))
        imgs[name] = img
    if problems:
        return problems
    problems += check_elements(imgs["elements.png"], imgs["basemon.png"])
    problems += check_modules(imgs["modules.png"])
    problems += check_selector(imgs["selector.png"])
    problems += check_background(imgs["basemon.png"])
    problems += check_font(imgs["font.png"])
    if _max(imgs["logo.png"]) < 200:
        problems.append("logo.png has no ink")
    return problems


def check_elements(el, base):
    p = []
    r, g, b, a = el.split()
    # cell 0: the pointer lives in alpha alone, around the cell centre
    if _max(ImageChops.lighter(ImageChops.lighter(r, g), b), (0, 0, 192, 192)):
        p.append("cell 0 has colour; only its alpha is read")
    box = a.crop((0, 0, 192, 192)).getbbox()
    if not box or abs((box[0] + box[2]) / 2 - 96) > 2 or abs((box[1] + box[3]) / 2 - 96) > 2:
        p.append("pointer dot is not centred in cell 0: %s" % (box,))
    for cell in KNOB_CELLS:
        x, y = (cell // 6) * 192, (cell % 6) * 192
        if not _max(a, (x, y, x + 192, y + 192)):
            p.append("knob cell %d is empty" % cell)
        # stored straight: a texel's weights add up to at most full, so that
        # once multiplied by alpha they never exceed the coverage
        rr, gg, bb = (band.crop((x, y, x + 192, y + 192)).load() for band in (r, g, b))
        if any(rr[i, j] + gg[i, j] + bb[i, j] > 255 + 6 for i in range(0, 192, 2) for j in range(0, 192, 2)):
            p.append("knob cell %d has weights above full" % cell)
    # labels: coverage in r/g/b, opaque (the loader multiplies colour by
    # alpha); nothing else in the unused cells
    for (cx, cy), chans in (((14, 21), "rg"), ((12, 21), "rgb")):
        box = (cx * 48, cy * 48, cx * 48 + 48, cy * 48 + 48)
        if a.crop(box).getextrema()[0] != 255:
            p.append("label cell %s is not opaque" % ((cx, cy),))
        for ch, band in zip("rgb", (r, g, b)):
            if (ch in chans) != bool(_max(band, box)):
                p.append("label cell %s channel %s is %s" % ((cx, cy), ch, "empty" if ch in chans else "used"))
    quality_ink = ImageChops.lighter(r, g).crop((672, 1008, 720, 1056)).getbbox()
    if quality_ink and (quality_ink[1] < 31 or quality_ink[2] > 30):
        p.append("quality word leaves its visible area: %s" % (quality_ink,))
    free = [(576, 960, 768, 1008), (624, 1008, 672, 1056), (720, 1008, 960, 1056), (768, 960, 960, 1008)]
    for box in free:
        if any(_max(band, box) for band in (r, g, b, a)):
            p.append("unused atlas area %s is not empty" % (box,))
    # shine: the sweep also samples the cells left of the block, and the
    # rows beside the labels; those must hold no green
    if _max(g, (0, 1056, 576, 1152)):
        p.append("green in cells sampled by the shine sweep (x < 576, y >= 1056)")
    if _max(ImageChops.lighter(r, g), (576, 1056, 960, 1060)) or _max(g, (959, 1056, 960, 1152)):
        p.append("shine block touches its border rows/columns")
    # the shine mask must sit on the badge letters of the background
    mask = r.crop((576, 1056, 880, 1152))
    lum = base.convert("L").crop((0, 436, 304, 532))
    on = [l for m, l in zip(mask.getdata(), lum.getdata()) if m > 200]
    off = [l for m, l in zip(mask.getdata(), lum.getdata()) if m == 0]
    if not on or sum(on) / len(on) > sum(off) / len(off) - 60:
        p.append("shine mask does not line up with the badge in basemon.png")
    return p


def check_modules(mod):
    p = []
    r, g, b = mod.split()
    outline = b.crop((0, 0, 116, 89))
    for t in range(22):
        x = t * 116
        cell = ImageChops.lighter(ImageChops.lighter(r, g), b).crop((x, 0, x + 116, 89))
        if _max(cell, (0, 0, 1, 89)) or _max(cell, (115, 0, 116, 89)):
            p.append("face %d draws into its unused edge texels" % t)
        outside = ImageChops.subtract(cell, outline)
        if _max(outside) > 8:
            p.append("face %d reaches outside the common outline" % t)
    if outline.getpixel((58, 40)) != 255 or outline.getpixel((58, 86)) != 255:
        p.append("face 0's blue is not a solid outline")
    # stacked faces: the bottom 11 rows of one and the top 11 of the next
    low = outline.crop((0, 78, 116, 89))
    high = outline.crop((0, 0, 116, 11))
    if _max(ImageChops.multiply(low, high)) > 40:
        p.append("stacked faces overlap")
    for t in (7, 8):
        if b.getpixel((t * 116 + 72, 43)) < 250:
            p.append("face %d's blue does not open a window around the knob" % t)
    return p


def check_selector(sel):
    p = []
    _, _, b = sel.split()
    w, h = sel.size
    px = b.load()
    if any(px[0, y] != 168 or px[w - 1, y] != 168 for y in range(h)):
        p.append("selector border columns are not blue 168")
    edge = [px[x, y] for y in (0, h - 1) for x in range(1, w - 1)]
    if min(edge) < 169 or max(edge) > 226:
        p.append("selector top/bottom rows leave 169..226")
    if _max(b, (1, 1, w - 1, h - 1)):
        p.append("selector has blue inside the panel")
    return p


def check_background(base):
    p = []
    row = base.crop((0, SEAM_ROW, base.width, SEAM_ROW + 1))
    for y in range(SEAM_ROW - 12, SEAM_ROW + 13):
        diff = ImageChops.difference(row, base.crop((0, y, base.width, y + 1)))
        if max(e[1] for e in diff.getextrema()) > 6:
            p.append("background row %d differs from the repeated row %d" % (y, SEAM_ROW))
            break
    bay = base.convert("L").crop((60, 150, 250, 200))
    if bay.getextrema()[1] > 40:
        p.append("module bay under the faces is not dark")
    return p


def check_font(font):
    p = []
    f = font.convert("L")
    if any(f.histogram()[1:255]):
        p.append("font.png is not two-level")
    cell = lambda c: f.crop(((c % 16) * 8, (c // 16) * 16, (c % 16) * 8 + 8, (c // 16) * 16 + 16))
    if cell(0x20).getbbox() or cell(0).getbbox():
        p.append("blank glyphs are not blank")
    if not all(cell(c).getbbox() for c in list(range(1, 32)) + list(range(33, 128)) + list(range(128, 255))):
        p.append("a code page 437 glyph is empty")
    return p
