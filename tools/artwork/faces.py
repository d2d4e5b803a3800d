"""Module faces (modules.png) and the module-type list (selector.png).

Faces are weight maps: red = the module's background colour, green = its
text colour, blue = its knob colour.  They are drawn at 1x (one texel per
dp) into 116-texel cells of which texels 1..114 are shown.

Every face shares one silhouette: a plate of 112 x 76 dp with a tab at
the bottom centre that drops into a notch at the top of the face below.
Faces repeat every 78 dp and overlap by 11, so the tab of one module sits
in the next one's notch - the chain reads top to bottom like the signal.
The blue channel of the empty face (type 0) carries that silhouette as a
solid mask because a lifted module is cut out with it.
"""

import math

from PIL import Image

from artkit import Surface, intersect, subtract, union
from modtable import DISPLAY_ORDER, MODULES

CELL_W, CELL_H = 116, 89
FACE_W = 114
KNOB_X, KNOB_Y = 71.0, 43.0        # where a knob piece's pivot lands on a face
BODY = (1.0, 1.0, 113.0, 77.0)     # plate; the next face's plate starts 78 dp lower
TAB = (50.0, 64.0, 87.0)           # x0, x1, bottom
NOTCH = (48.5, 65.5, 10.5)         # the tab above (shifted by -78) plus clearance
SCOPE_R = 32.0                     # round scope shared by Sine Fold and Low Pass;
                                   # Low Pass swings its last dot out to 31 dp
WELL_R = 25.0                      # round well of Zero Cross, clear of the hover zone
PAD = (46.5, 18.5, 95.5, 67.5)     # Peak's XY pad: the puck travels 49 dp
ICON = (6.0, 47.0, 34.0, 67.0)     # transfer-curve plate under the name
SS = 8


def silhouette(s, inset=0.0):
    """Mask of the face outline, shrunk by `inset` dp."""
    i = inset
    x0, y0, x1, y1 = BODY
    body = s.rrect(x0 + i, y0 + i, x1 - i, y1 - i, 5.0 - i * 0.8)
    tx0, tx1, tb = TAB
    tab = s.rrect(tx0 + i, y1 - 8, tx1 - i, tb - i, max(0.5, 3.5 - i))
    nx0, nx1, nb = NOTCH
    notch = s.rrect(nx0 - i, -6, nx1 + i, nb + i, 4.0 + i)
    return subtract(union(body, tab), notch)


# -- transfer-curve icons ---------------------------------------------------
def _curve(fn, n=64, x0=-1.0, x1=1.0):
    return [(x0 + (x1 - x0) * k / n, fn(x0 + (x1 - x0) * k / n)) for k in range(n + 1)]


def _tri(v):
    """Triangle fold: follows v, reflects at +-1."""
    v = (v + 1) % 4
    return v - 1 if v < 2 else 3 - v


def icon_paths(t):
    """Polylines in a -1..1 box (y up) that sketch what module t does."""
    sgn = lambda v: (v > 0) - (v < 0)
    if t == 1:
        return [_curve(lambda x: 0.8 * math.tanh(2.2 * x) / math.tanh(2.2))]
    if t == 2:
        return [[(-1, -0.65), (-0.33, -0.65), (0.33, 0.65), (1, 0.65)]]
    if t == 3:
        return [_curve(lambda x: 0.8 * sgn(x) * (1 - (1 - abs(x)) ** 6), 96)]
    if t == 4:
        return [_curve(lambda x: 0.8 * math.tanh(3 * x) / math.tanh(3) if x > 0 else 0.3 * x)]
    if t == 5:
        return [[(-1, 0.75), (0, -0.75), (1, 0.75)]]
    if t == 6:
        return [_curve(lambda x: 0.8 * _tri(2.4 * x), 96)]
    if t == 7:
        return [_curve(lambda x: 0.8 * math.sin(3.6 * x), 96)]
    if t == 8:
        return [[(-1, -0.7), (-0.35, 0), (0.35, 0), (1, 0.7)]]
    if t == 9:
        pts, q = [], 2.5
        for k in range(-3, 3):
            a, b = max(-1, (k + 0.5) / q), min(1, (k + 1.5) / q)
            y = 0.8 * (k + 1) / q * 1.2
            pts += [(a, y), (b, y)]
        return [pts]
    if t == 10:
        pts = []
        for k in range(8):
            a, b = -1 + k / 4.0, -1 + (k + 1) / 4.0
            y = 0.75 * math.sin(math.pi * (a + 1))
            pts += [(a, y), (b, y)]
        return [pts, ]
    if t == 11:
        return [[(-1, -0.3), (1, 0.85)]]
    if t == 12:
        return [[(-0.95, 0), (0.95, 0)], [(-0.6, 0.45), (-0.95, 0), (-0.6, -0.45)],
                [(0.6, 0.45), (0.95, 0), (0.6, -0.45)]]
    if t == 13:
        return [[(-0.55, -0.85), (0.55, 0.85)], [(-1, -0.45), (1, 0.45)]]
    if t == 14:
        return [[(-0.95, -0.35), (0.95, -0.35)], [(0.15, 0.55), (0.35, 0.1), (0.55, 0.55)]]
    if t == 15:
        # flat, a small resonant bump, then the roll-off
        return [_curve(lambda x: 0.35 + 0.35 * math.exp(-((x - 0.05) / 0.14) ** 2)
                       if x < 0.05 else 0.7 - 1.6 * (x - 0.05))]
    if t == 16:
        return [_curve(lambda x: 0.35 + 0.35 * math.exp(-((x + 0.05) / 0.14) ** 2)
                       if x > -0.05 else 0.7 - 1.6 * (-x - 0.05))]
    if t == 17:
        return [_curve(lambda x: -0.55 + 1.35 * math.exp(-(x / 0.3) ** 2))]
    if t == 18:
        return [[(-1, -0.7), (1, 0.7)], [(-1, 0.7), (1, -0.7)]]
    if t == 19:
        return [[(-1, 0.25), (0, 0.25), (1, 0.85)], [(-1, -0.85), (0, -0.25), (1, -0.25)]]
    if t == 20:
        return [[(-1, -0.15), (1, 0.85)], [(-1, -0.85), (1, 0.15)]]
    if t == 21:
        return [_curve(lambda x: 0.8 * math.sin(12 * x) * math.sin(math.pi * x), 128)]
    return []


def draw_icon(s, t, box, width, value=255):
    """Mask of module t's icon curves fitted into box (x0, y0, x1, y1)."""
    x0, y0, x1, y1 = box
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0, (y1 - y0) / 2.0
    masks = [s.blank()]
    for path in icon_paths(t):
        pts = [(cx + hx * x, cy - hy * max(-1.0, min(1.0, y))) for x, y in path]
        masks.append(s.line(pts, width, value))
    return union(*masks)


# -- faces --------------------------------------------------------------------
def scale_ticks(s, cx, cy, r0, r1, count=11, width=1.0):
    masks = []
    for k in range(count):
        deg = -144 + 288.0 * k / (count - 1)
        long = k in (0, count // 2, count - 1)
        masks.append(s.line([s.polar(cx, cy, r0 - (1.5 if long else 0), deg),
                             s.polar(cx, cy, r1, deg)], width))
    return union(*masks)


def screw(s, cx, cy, head_color, slot_deg):
    s.paint(s.circle(cx + 0.4, cy + 0.6, 2.6), (0.55, 0, 0))          # recess shadow
    s.paint(s.circle(cx, cy, 2.4), head_color)
    a = s.polar(cx, cy, 1.9, slot_deg)
    b = s.polar(cx, cy, 1.9, slot_deg + 180)
    s.paint(s.line([a, b], 0.8, caps=False), (0.35, 0, 0))


def draw_face(t):
    s = Surface(CELL_W, CELL_H, 1, SS, mode="RGB")
    s.origin = (1.0, 0.0)          # face x = 0 is texel 1 of the cell
    name, lines, bg, tx, kn, hover, mask_id = MODULES[t]
    sil = silhouette(s)
    masked = t in (7, 8, 15)       # the face's blue is a mask there, not a colour
    knob_color = (0, 0, 1) if not masked else (0.62, 0, 0)

    if t == 0:
        # An empty slot: a recessed plate in the panel colours with a dashed
        # border and a plus; the whole green lights up when hovered.
        s.paint(sil, (0.78, 0, 0))
        s.paint(subtract(sil, silhouette(s, 1.0)), (0.55, 0, 0))
        dashes = []
        x0, y0, x1, y1 = 6.0, 6.0, 108.0, 72.0
        step = 5.0
        x = x0
        while x < x1 - 1:
            dashes.append(s.rect(x, y0, min(x + 2.5, x1), y0 + 1))
            dashes.append(s.rect(x, y1 - 1, min(x + 2.5, x1), y1))
            x += step
        y = y0 + step
        while y < y1 - 2:
            dashes.append(s.rect(x0, y, x0 + 1, min(y + 2.5, y1)))
            dashes.append(s.rect(x1 - 1, y, x1, min(y + 2.5, y1)))
            y += step
        s.paint(intersect(union(*dashes), silhouette(s, 4.0)), (0, 1, 0))
        plus = union(s.rect(55.5, 29.0, 58.5, 45.0), s.rect(49.0, 35.5, 65.0, 38.5))
        s.paint(plus, (0, 1, 0))
        s.paint(s.text_crisp(57, 60, "EMPTY", "condensed", 9, anchor="ms", tracking=1), (0, 1, 0))
        img = s.result()
        # the silhouette, solid, in blue: the cut-out of a lifted module
        r, g, _ = img.split()
        sil_small = sil.resize((CELL_W, CELL_H), Image.BOX)
        return Image.merge("RGB", (r, g, sil_small))

    # plate: a faint top-to-bottom sheen in the background colour
    s.paint(sil, (s.grad_v(1, 77, 0.97, 0.86), 0, 0))
    rim = subtract(sil, silhouette(s, 1.0))
    s.paint(rim, (0.62, 0, 0))
    top_light = intersect(subtract(silhouette(s, 1.0), silhouette(s, 2.0)), s.rect(0, 0, 114, 10))
    s.paint(top_light, (1.0, 0, 0))
    # a chevron on the tab: the signal goes on to the next module
    chev = s.line([(53.5, 79.5), (57.0, 83.0), (60.5, 79.5)], 1.1)
    s.paint(chev, (0.55, 0, 0))

    # name, top left, in the text colour (the hover recolours this part)
    for i, word in enumerate(lines):
        s.paint(s.text_crisp(6, 15 + 10 * i, word, "condensed", 10.5), (0, 1, 0))

    # the transfer curve on a recessed plate
    ix0, iy0, ix1, iy1 = ICON
    # (weights stay well under 0.75, or the 2x sharpening flattens them)
    s.paint(s.rrect(ix0, iy0, ix1, iy1, 2.0), (0.64, 0, 0))
    s.paint(s.rrect(ix0, iy0, ix1, iy0 + 1.0, 0.5), (0.48, 0, 0))
    axes = union(s.rect(ix0 + 2, (iy0 + iy1) / 2 - 0.25, ix1 - 2, (iy0 + iy1) / 2 + 0.25),
                 s.rect((ix0 + ix1) / 2 - 0.25, iy0 + 2, (ix0 + ix1) / 2 + 0.25, iy1 - 2))
    s.paint(axes, (0.46, 0, 0))
    s.paint(draw_icon(s, t, (ix0 + 2.5, iy0 + 2.5, ix1 - 2.5, iy1 - 2.5), 1.15), (0, 1, 0))

    # screws on the right edge, knob-coloured where the blue is free
    screw(s, 106.5, 7.5, knob_color, 30)
    screw(s, 106.5, 70.5, knob_color, -60)

    cx, cy = KNOB_X, KNOB_Y
    if t in (7, 15):
        inside = silhouette(s, 1.0)
        s.paint(intersect(s.circle(cx, cy, SCOPE_R + 1.4), inside), (0.5, 0, 0))
        glass = s.circle(cx, cy, SCOPE_R)
        s.paint(glass, (0.18, 0, 0))
        grid = [s.ring(cx, cy, 15.6, 16.1), s.rect(cx - 0.25, cy - SCOPE_R, cx + 0.25, cy + SCOPE_R),
                s.rect(cx - SCOPE_R, cy - 0.25, cx + SCOPE_R, cy + 0.25)]
        for k in range(-3, 4):
            if k:
                grid.append(s.rect(cx + 8 * k - 0.2, cy - 1.5, cx + 8 * k + 0.2, cy + 1.5))
                grid.append(s.rect(cx - 1.5, cy + 8 * k - 0.2, cx + 1.5, cy + 8 * k + 0.2))
        s.paint(intersect(union(*grid), glass), (0.5, 0, 0))
        # a glass reflection across the upper left
        s.paint(intersect(s.ring(cx, cy, SCOPE_R - 4, SCOPE_R - 2.6), s.poly(
            [(cx - 40, cy - 40), (cx + 4, cy - 40), (cx - 40, cy + 4)])), (0.26, 0, 0))
    elif t == 8:
        s.paint(s.circle(cx, cy, WELL_R + 1.5), (0.6, 0, 0))
        s.paint(s.circle(cx, cy, WELL_R), (0, 1, 0))
        s.paint(s.ring(cx, cy, 21.5, 22.5), (0.25, 0.75, 0))
    elif t == 17:
        # the grid keeps weights low enough to survive the 2x sharpening, and
        # the pad stays clear of the hover zone on the left
        x0, y0, x1, y1 = PAD
        s.paint(s.rrect(x0 - 3, y0 - 3, x1 + 3, y1 + 3, 3), (0.5, 0, 0))
        s.paint(s.rrect(x0 - 2, y0 - 2, x1 + 2, y1 + 2, 2), (0.8, 0, 0))
        grid = []
        for k in range(1, 8):
            gx = x0 + (x1 - x0) * k / 8.0
            gy = y0 + (y1 - y0) * k / 8.0
            grid.append(s.rect(gx - 0.25, y0, gx + 0.25, y1))
            grid.append(s.rect(x0, gy - 0.25, x1, gy + 0.25))
        s.paint(union(*grid), (0.58, 0.14, 0))
        mid = union(s.rect(cx - 0.5, y0, cx + 0.5, y1), s.rect(x0, cy - 0.5, x1, cy + 0.5))
        s.paint(mid, (0.3, 0.5, 0))
    elif t == 21:
        s.paint(s.ring(cx, cy, 24.5, 29.5), (0.7, 0, 0))
        s.paint(s.ring(cx, cy, 24.5, 25.3), (0.52, 0, 0))
        s.paint(scale_ticks(s, cx, cy, 18, 21), (0, 1, 0))
    elif t == 9:
        s.paint(s.ring(cx, cy, 23.0, 27.0), (0.7, 0, 0))
        s.paint(scale_ticks(s, cx, cy, 17.5, 20.5), (0, 1, 0))
    elif t == 12:
        s.paint(scale_ticks(s, cx, cy, 22.0, 24.4), (0, 1, 0))
    elif t == 3:
        s.paint(scale_ticks(s, cx, cy, 22, 25, count=9, width=1.3), (0, 1, 0))
    else:
        s.paint(scale_ticks(s, cx, cy, 21.5, 24.5), (0, 1, 0))
    img = s.result()
    if masked:
        # Here blue is not drawn; it clips knob pieces.  Sine Fold's scope
        # also serves Low Pass, whose own blue is therefore left empty.
        r, g, _ = img.split()
        ms = Surface(CELL_W, CELL_H, 1, SS, mode="L")
        ms.origin = (1.0, 0.0)
        if t == 7:
            win = ms.circle(cx, cy, SCOPE_R)
        elif t == 8:
            win = ms.circle(cx, cy, WELL_R)
        else:
            win = ms.blank()
        b = win.resize((CELL_W, CELL_H), Image.BOX)
        img = Image.merge("RGB", (r, g, b))
    return img


def make_modules():
    sheet = Image.new("RGB", (CELL_W * 22, CELL_H), 0)
    for t in range(22):
        sheet.paste(draw_face(t), (t * CELL_W, 0))
    return sheet


# -- the list --------------------------------------------------------------
ROW_H = 23
LIST_W = 114
GROUP_ENDS = {0, 11, 16, 19}   # rows after which a new family of modules starts


def make_selector():
    """The type list: red is the artwork (multiplied by the panel colour),
    blue marks the shading the list and the column border read."""
    h = ROW_H * len(DISPLAY_ORDER)
    s = Surface(LIST_W, h, 1, 4, mode="L")
    s.img.paste(232, (0, 0) + s.size)
    for row, t in enumerate(DISPLAY_ORDER):
        y0 = row * ROW_H
        # separator at the bottom of each row, heavier between families
        heavy = row in GROUP_ENDS
        if row < len(DISPLAY_ORDER) - 1:
            # the last row has none: a taller panel repeats the list's bottom row
            line = s.rect(3, y0 + ROW_H - 1, LIST_W - 3, y0 + ROW_H)
            s.img = Image.composite(Image.new("L", s.size, 110 if heavy else 175), s.img, line)
        name = MODULES[t][0]
        txt = s.text_crisp(9, y0 + 15.5, name, "condensed", 12)
        s.img = Image.composite(Image.new("L", s.size, 48), s.img, txt)
        if t:
            box = (LIST_W - 31, y0 + 5, LIST_W - 9, y0 + ROW_H - 6)
            ic = draw_icon(s, t, box, 1.1)
            s.img = Image.composite(Image.new("L", s.size, 92), s.img, ic)
        else:
            dash = s.rect(LIST_W - 27, y0 + 11, LIST_W - 13, y0 + 12)
            s.img = Image.composite(Image.new("L", s.size, 120), s.img, dash)
    red = s.result()
    # panel edges: the outermost columns are drawn darker by the blue anyway
    blue = Image.new("L", (LIST_W, h), 0)
    px = blue.load()
    for y in range(h):
        px[0, y] = 168
        px[LIST_W - 1, y] = 168
    for x in range(1, LIST_W - 1):
        # a shadow line under the top bar and above the knob bay, softening
        # towards the corners
        edge = min(x, LIST_W - 1 - x)
        v = 169 + int(round(57 * min(1.0, edge / 10.0)))
        px[x, 0] = v
        px[x, h - 1] = v
    green = Image.new("L", (LIST_W, h), 0)
    return Image.merge("RGB", (red, green, blue))
