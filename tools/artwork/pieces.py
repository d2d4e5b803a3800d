"""elements.png: knob pieces, the big knobs' pointer, top-bar labels and the
maker-badge shine, all in one 960 x 1152 RGBA atlas.

Knob cells are 192 texels (96 dp at 2x) in a 5 x 6 grid, cell id =
column * 6 + row.  Their channels are weights: the editor outputs
bg * r + tx * g + kn * b with alpha a, premultiplied, so a piece is painted in
"knob" (blue), accented in "text" (green) or "background" (red), and a
drop shadow is alpha alone.  Pieces pivot on the cell centre and are drawn
at rest, i.e. at value 0.5, pointing to 12 o'clock.

The label cells are 48 texels at 1x and hold plain coverage (one word or
sign per channel), drawn in a flat colour by the editor.

The PNG stores straight (not premultiplied) colour, as PNG does; the
editor's image loader multiplies colour by alpha when it decodes. So the
pieces are written divided by their coverage, and the label cells and the
shine block are opaque: with alpha 0 the loader would wipe out the coverage
they keep in red, green and blue.
"""

import math

from PIL import Image

from artkit import Surface, blur, intersect, shift, subtract, union
from modtable import MODULES, contrast, users_of_cell

ATLAS_W, ATLAS_H = 960, 1152
CELL = 192
SS = 4
C = 48.0          # cell centre in dp

KN = (0, 0, 1, 1)
SHADOW = (0, 0, 0, 1)


def cell_origin(cell):
    return (cell // 6) * CELL, (cell % 6) * CELL


def accent_channel(cell):
    """'g' (text colour) or 'r' (background colour) for pointer lines.

    The text colour ties the pointer to the face's scale and name, so it
    wins unless it nearly vanishes on the knob and the background colour
    stands out clearly better (worst case over the modules using the cell)."""
    if cell in (9, 10):
        # Zero Cross sits in a well of its own text colour: its accents must
        # stand out against that well, so they take the background colour.
        return "r"
    users = users_of_cell(cell)
    tx = min(contrast(MODULES[t][4], MODULES[t][3]) for t in users)
    bg = min(contrast(MODULES[t][4], MODULES[t][2]) for t in users)
    return "r" if tx < 1.4 and bg > tx * 1.5 else "g"


def accent(ch, v=1.0):
    return (v, 0, 0, 1) if ch == "r" else (0, v, 0, 1)


def shaded(s, top, bottom_, cy, r):
    """Knob colour with light from above: weight `top` at the top edge."""
    return (0, 0, s.grad_v(cy - r, cy + r, top, bottom_), 1)


def drop_shadow(s, shape, strength=0.45, dx=0.8, dy=1.6, soft=1.2):
    s.paint(blur(shift(shape, dx * s.f, dy * s.f), soft * s.f), SHADOW, strength)


def pointer_line(s, r0, r1, width, ch, caps=True):
    s.paint(s.line([(C, C - r0), (C, C - r1)], width, caps=caps), accent(ch))


def round_knob(s, r, ch, rim=0.55, top=1.0, bottom_=0.7):
    body = s.circle(C, C, r)
    drop_shadow(s, body)
    s.paint(body, (0, 0, rim, 1))
    s.paint(s.circle(C, C, r - 0.9), shaded(s, top, bottom_, C, r))
    return body


# -- the pieces --------------------------------------------------------------
def piece_ring_centre(s, ch):          # 1: Ring Mod's frequency knob
    round_knob(s, 14.0, ch)
    s.paint(s.ring(C, C, 7.0, 8.0), (0, 0, 0.62, 1))
    s.paint(s.circle(C, C, 7.0), shaded(s, 0.8, 1.0, C, 7))
    pointer_line(s, 4.0, 12.4, 2.0, ch)


def piece_soft(s, ch):                 # 2: soft clip - a soft, pillowy dome
    body = s.circle(C, C, 17.0)
    drop_shadow(s, body, 0.5, 1.0, 2.2, 2.4)
    s.paint(body, (0, 0, s.grad_r(C - 3, C - 5, 22, 1.0, 0.62, 1.6), 1))
    pointer_line(s, 6.0, 14.0, 3.0, ch)


def piece_hard(s, ch):                 # 3: hard clip - faceted octagon
    pts = [s.polar(C, C, 17.5, 22.5 + 45 * k) for k in range(8)]
    body = s.poly(pts)
    drop_shadow(s, body, 0.55, 1.0, 1.8, 0.7)
    s.paint(body, (0, 0, 0.6, 1))
    for k in range(8):
        a, b = 22.5 + 45 * k, 22.5 + 45 * (k + 1)
        mid = math.radians((a + b) / 2)
        light = 0.5 + 0.5 * (-math.cos(mid) * 0.8 - math.sin(mid) * 0.35)
        facet = s.poly([s.polar(C, C, 16.6, a), s.polar(C, C, 16.6, b),
                        s.polar(C, C, 11.5, b), s.polar(C, C, 11.5, a)])
        s.paint(facet, (0, 0, 0.62 + 0.38 * light, 1))
    s.paint(s.poly([s.polar(C, C, 11.5, 22.5 + 45 * k) for k in range(8)]), (0, 0, 0.92, 1))
    pointer_line(s, 0.0, 16.6, 1.8, ch, caps=False)


def piece_heavy(s, ch):                # 4: heavy - a big gear-toothed knob
    teeth = s.star(C, C, lambda d: 19.5 if (d % 15.0) < 7.5 else 17.6)
    drop_shadow(s, teeth, 0.55, 1.2, 2.2, 1.4)
    s.paint(teeth, (0, 0, 0.68, 1))
    s.paint(s.circle(C, C, 17.0), (0, 0, 0.55, 1))
    s.paint(s.circle(C, C, 16.2), shaded(s, 0.95, 0.72, C, 16.2))
    s.paint(s.ring(C, C, 11.5, 12.4), (0, 0, 0.6, 1))
    s.paint(s.circle(C, C, 11.5), shaded(s, 1.0, 0.85, C, 11.5))
    pointer_line(s, 3.5, 16.0, 3.6, ch)


def piece_asym(s, ch):                 # 5: asym - a chicken-head pointer
    head = union(s.circle(C, C, 11.0),
                 s.poly([s.polar(C, C, 10.6, -62), s.polar(C, C, 19.5, -6), s.polar(C, C, 19.5, 6),
                         s.polar(C, C, 10.6, 62)]),
                 s.circle(*s.polar(C, C, 18.0, 0), 2.2))
    drop_shadow(s, head, 0.55, 1.2, 2.0, 1.2)
    s.paint(head, (0, 0, 0.7, 1))
    inner = union(s.circle(C, C, 10.0),
                  s.poly([s.polar(C, C, 9.6, -60), s.polar(C, C, 18.4, -4), s.polar(C, C, 18.4, 4),
                          s.polar(C, C, 9.6, 60)]))
    s.paint(inner, shaded(s, 1.0, 0.8, C, 12))
    pointer_line(s, 7.0, 17.6, 1.6, ch)
    s.paint(s.circle(C, C, 3.0), (0, 0, 0.7, 1))


def piece_rectify(s, ch):              # 6: rectify - rim of rectified sine humps
    body = s.star(C, C, lambda d: 14.6 + 2.8 * abs(math.sin(math.radians(d * 3))))
    drop_shadow(s, body, 0.5)
    s.paint(body, (0, 0, 0.62, 1))
    s.paint(s.star(C, C, lambda d: 13.8 + 2.6 * abs(math.sin(math.radians(d * 3)))),
            shaded(s, 1.0, 0.74, C, 16))
    s.paint(s.ring(C, C, 9.5, 10.3), (0, 0, 0.7, 1))
    pointer_line(s, 2.0, 15.2, 2.2, ch)


def piece_fold(s, ch):                 # 7: fold - a star folded back on itself
    def tri(d):
        u = (d / 36.0) % 1.0
        return 1 - abs(2 * u - 1)
    body = s.star(C, C, lambda d: 13.6 + 4.0 * tri(d))
    drop_shadow(s, body, 0.5)
    s.paint(body, (0, 0, 0.6, 1))
    s.paint(s.star(C, C, lambda d: 12.8 + 3.8 * tri(d)), shaded(s, 1.0, 0.72, C, 16))
    s.paint(s.circle(C, C, 10.0), (0, 0, 0.62, 1))
    s.paint(s.circle(C, C, 9.2), shaded(s, 0.85, 1.0, C, 9.2))
    pointer_line(s, 1.0, 17.0, 2.0, ch)


def piece_sine_trace(s, ch):           # 8: sine fold - a phosphor trace in the scope
    pts = [(C + x * 0.5, C - 11.0 * math.sin(x * 0.5 * 2 * math.pi / 30.0))
           for x in range(-84, 85)]
    trace = s.line(pts, 1.6)
    s.paint(blur(s.line(pts, 3.5), 2.0 * s.f), (0, 1, 0, 1), 0.45)
    s.paint(trace, (0, 1, 0, 1))
    s.paint(s.circle(C, C, 2.6), KN)


def piece_zero_disc(s, ch):            # 9: zero cross - the crossing disc
    body = round_knob(s, 13.0, ch, rim=0.5, top=1.0, bottom_=0.72)
    s.paint(s.rect(C - 12.2, C - 0.45, C + 12.2, C + 0.45), accent(ch, 0.7))
    pts = [(C + x * 0.25, C - 7.0 * math.sin(x * 0.25 * math.pi / 9.0)) for x in range(-36, 37)]
    s.paint(intersect(s.line(pts, 1.6), body), accent(ch))


def piece_zero_bead(s, ch):            # 10: zero cross - the orbiting bead
    s.paint(blur(s.circle(C, C, 4.5), 1.6 * s.f), accent(ch), 0.35)
    s.paint(s.circle(C, C, 3.8), accent(ch))
    s.paint(s.circle(C, C, 1.7), KN)


def _pixel_disc(s, r, grid):
    cells = []
    n = int(r / grid) + 1
    for iy in range(-n, n):
        for ix in range(-n, n):
            x, y = (ix + 0.5) * grid, (iy + 0.5) * grid
            if x * x + y * y <= r * r:
                cells.append((C + ix * grid, C + iy * grid))
    return cells


def piece_bit_knob(s, ch):             # 11: bit crush - a knob made of pixels
    g = 2.5
    blocks = _pixel_disc(s, 15.5, g)
    body = union(*[s.rect(x, y, x + g, y + g) for x, y in blocks])
    drop_shadow(s, body, 0.5, 1.25, 2.5, 0.3)
    s.paint(body, (0, 0, 0.6, 1))
    for x, y in blocks:
        if (x - C) ** 2 + (y - C) ** 2 < 13.0 ** 2:
            v = 1.0 - 0.3 * ((y - C) / 13.0 + 1) / 2
            s.paint(s.rect(x, y, x + g, y + g), (0, 0, round(v * 8) / 8.0, 1))
    for k in range(5):
        y = C - 15.0 + k * g
        s.paint(s.rect(C - g / 2, y, C + g / 2, y + g), accent(ch))


def piece_bit_pixel(s, ch):            # 12: bit crush - a tumbling pixel
    sq = s.rect(C - 3.5, C - 3.5, C + 3.5, C + 3.5)
    drop_shadow(s, sq, 0.5, 1.0, 1.6, 0.4)
    s.paint(sq, (0, 0, 0.6, 1))
    s.paint(s.rect(C - 2.6, C - 2.6, C + 2.6, C + 2.6), accent(ch))
    s.paint(s.rect(C - 2.6, C - 2.6, C, C), KN)


def piece_sample(s, ch):               # 13: sample divide - a notched, stepped rim
    body = s.circle(C, C, 16.5)
    for k in range(12):
        a = k * 30.0 + 15.0
        p = s.polar(C, C, 16.5, a)
        notch = s.poly([s.polar(p[0], p[1], 2.2, a + d) for d in (45, 135, 225, 315)])
        body = subtract(body, notch)
    drop_shadow(s, body, 0.5)
    s.paint(body, (0, 0, 0.6, 1))
    inner = s.circle(C, C, 15.6)
    for k in range(12):
        a = k * 30.0 + 15.0
        p = s.polar(C, C, 16.5, a)
        inner = subtract(inner, s.poly([s.polar(p[0], p[1], 3.3, a + d) for d in (45, 135, 225, 315)]))
    s.paint(inner, shaded(s, 1.0, 0.74, C, 16))
    # a held, stepped wave across the cap
    steps = s.line([(C - 8, C + 3), (C - 4, C + 3), (C - 4, C - 2), (C, C - 2), (C, C + 1),
                    (C + 4, C + 1), (C + 4, C - 4), (C + 8, C - 4)], 1.3)
    s.paint(steps, (0, 0, 0.62, 1))
    pointer_line(s, 7.5, 15.0, 2.2, ch)


def piece_dc(s, ch):                   # 14: DC - a trimmer with a screwdriver slot
    round_knob(s, 14.5, ch, rim=0.5, top=1.0, bottom_=0.74)
    s.paint(s.ring(C, C, 11.5, 12.3), (0, 0, 0.62, 1))
    slot = s.rrect(C - 1.6, C - 12.8, C + 1.6, C + 12.8, 1.0)
    s.paint(slot, (0, 0, 0, 1))
    s.paint(s.rrect(C - 0.6, C - 12.0, C + 1.6, C + 12.0, 0.6), (0, 0, 0.25, 1))
    s.paint(s.poly([(C - 3.2, C - 12.6), (C + 3.2, C - 12.6), (C, C - 16.6)]), accent(ch))


def piece_width_ring(s, ch):           # 15: width - the wide, glassy disc
    disc = s.circle(C, C, 13.5)
    drop_shadow(s, disc, 0.35, 0.8, 1.6, 1.6)
    s.paint(disc, (0, 0, 0.9, 1), 0.75)
    s.paint(s.ring(C, C, 12.0, 13.5), (0, 0, 1, 1))


def piece_width_cap(s, ch):            # 16: width - the inner cap riding on it
    cap = s.circle(C, C, 8.5)
    drop_shadow(s, cap, 0.45, 0.6, 1.2, 0.8)
    s.paint(cap, (0, 0.55, 0.25, 1))
    s.paint(s.circle(C, C, 7.4), (0, 0.85, 0.1, 1))
    s.paint(s.line([(C, C - 2.0), (C, C - 7.4)], 1.6), (0, 0, 0.9, 1))


def piece_gain(s, ch):                 # 17: gain - a fluted, skirted knob
    skirt = s.circle(C, C, 17.5)
    drop_shadow(s, skirt, 0.5, 1.0, 2.0, 1.4)
    s.paint(skirt, (0, 0, 0.55, 1))
    s.paint(s.circle(C, C, 16.7), shaded(s, 0.92, 0.68, C, 16.7))
    flutes = union(*[s.line([s.polar(C, C, 12.6, a), s.polar(C, C, 16.2, a)], 1.1, caps=False)
                     for a in range(0, 360, 20)])
    s.paint(flutes, (0, 0, 0.6, 1))
    s.paint(s.circle(C, C, 12.2), (0, 0, 0.58, 1))
    s.paint(s.circle(C, C, 11.4), shaded(s, 1.0, 0.82, C, 11.4))
    pointer_line(s, 5.0, 16.4, 1.8, ch)


def piece_pan(s, ch):                  # 18: pan - a bar knob, left and right
    bar = s.rrect(C - 4.2, C - 18.5, C + 4.2, C + 18.5, 4.2)
    hub = s.circle(C, C, 10.0)
    both = union(bar, hub)
    drop_shadow(s, both, 0.55, 1.0, 2.0, 1.2)
    s.paint(both, (0, 0, 0.62, 1))
    s.paint(union(s.rrect(C - 3.3, C - 17.6, C + 3.3, C + 17.6, 3.3), s.circle(C, C, 9.1)),
            shaded(s, 1.0, 0.76, C, 18))
    s.paint(s.circle(C, C, 5.0), (0, 0, 0.7, 1))
    pointer_line(s, 11.0, 16.2, 2.0, ch)


def _dot(s, r, ch):                    # 19-21: glowing dots
    s.paint(blur(s.circle(C, C, r + 1.0), r * 0.55 * s.f), KN, 0.45)
    s.paint(s.circle(C, C, r), (0, 0, 0.7, 1))
    s.paint(s.circle(C - r * 0.12, C - r * 0.15, r * 0.78), KN)


def piece_highpass(s, ch):             # 22: high pass - grooved like a record
    round_knob(s, 17.0, ch, rim=0.55, top=1.0, bottom_=0.72)
    grooves = union(*[s.ring(C, C, r, r + 0.55) for r in (5.5, 8.5, 11.5, 14.5)])
    s.paint(grooves, (0, 0, 0.66, 1))
    pointer_line(s, 3.0, 16.2, 2.0, ch)


def piece_peak(s, ch):                 # 24: peak - the puck on the XY pad
    ring = s.ring(C, C, 3.6, 6.8)
    drop_shadow(s, ring, 0.45, 0.7, 1.4, 0.8)
    s.paint(ring, (0, 0, 0.7, 1))
    s.paint(s.ring(C, C, 4.2, 6.2), KN)
    cross = union(s.rect(C - 0.4, C - 11.5, C + 0.4, C - 7.8), s.rect(C - 0.4, C + 7.8, C + 0.4, C + 11.5),
                  s.rect(C - 11.5, C - 0.4, C - 7.8, C + 0.4), s.rect(C + 7.8, C - 0.4, C + 11.5, C + 0.4))
    s.paint(cross, accent(ch))
    s.paint(s.circle(C, C, 1.6), accent(ch))


def piece_drywet(s, ch):               # 25: dry/wet - half and half
    round_knob(s, 16.5, ch, rim=0.5)
    half = intersect(s.circle(C, C, 15.6), s.rect(C, 0, 96, 96))
    other = "r" if ch == "g" else "g"
    s.paint(half, accent(other, 0.92))
    s.paint(s.rect(C - 0.5, C - 15.6, C + 0.5, C + 15.6), (0, 0, 0.45, 1))
    s.paint(s.circle(*s.polar(C, C, 12.0, 0), 1.9), accent(ch))


def piece_stereo_ring(s, ch):          # 26: stereo rectify - the outer ring
    ring = subtract(s.star(C, C, lambda d: 18.2 + 0.8 * math.cos(math.radians(d * 8))),
                    s.circle(C, C, 11.6))
    drop_shadow(s, ring, 0.5)
    s.paint(ring, (0, 0, 0.6, 1))
    s.paint(subtract(s.star(C, C, lambda d: 17.4 + 0.8 * math.cos(math.radians(d * 8))),
                     s.circle(C, C, 12.4)), shaded(s, 1.0, 0.72, C, 18))
    s.paint(s.poly([s.polar(C, C, 12.6, -8), s.polar(C, C, 17.6, -4), s.polar(C, C, 17.6, 4),
                    s.polar(C, C, 12.6, 8)]), accent(ch))


def piece_stereo_cap(s, ch):           # 27: stereo rectify - the counter-turning cap
    cap = s.circle(C, C, 10.6)
    drop_shadow(s, cap, 0.5, 0.6, 1.2, 0.8)
    s.paint(cap, (0, 0, 0.5, 1))
    s.paint(s.circle(C, C, 9.8), shaded(s, 0.86, 0.66, C, 9.8))
    pointer_line(s, 2.5, 9.0, 1.8, ch)


def piece_stereo_dc(s, ch):            # 28: stereo DC - twin pointers, left and right
    round_knob(s, 16.5, ch)
    s.paint(s.ring(C, C, 5.0, 5.8), (0, 0, 0.62, 1))
    for a in (-24, 24):
        s.paint(s.line([s.polar(C, C, 7.0, a), s.polar(C, C, 15.2, a)], 1.7), accent(ch))


PIECES = {
    1: piece_ring_centre, 2: piece_soft, 3: piece_hard, 4: piece_heavy, 5: piece_asym,
    6: piece_rectify, 7: piece_fold, 8: piece_sine_trace, 9: piece_zero_disc, 10: piece_zero_bead,
    11: piece_bit_knob, 12: piece_bit_pixel, 13: piece_sample, 14: piece_dc,
    15: piece_width_ring, 16: piece_width_cap, 17: piece_gain, 18: piece_pan,
    19: lambda s, ch: _dot(s, 4.6, ch), 20: lambda s, ch: _dot(s, 3.7, ch),
    21: lambda s, ch: _dot(s, 2.6, ch), 22: piece_highpass, 24: piece_peak, 25: piece_drywet,
    26: piece_stereo_ring, 27: piece_stereo_cap, 28: piece_stereo_dc,
}


def draw_piece(cell):
    s = Surface(CELL, CELL, 2, SS, mode="RGBA")
    PIECES[cell](s, accent_channel(cell))
    return s.result()


def draw_pointer():
    """Cell 0: the big knobs' pointer, alpha only.  Its quad is centred on
    the orbit point, so the dot sits on the cell centre."""
    s = Surface(CELL, CELL, 2, SS, mode="L")
    img = s.circle(C, C, 2.3).resize((CELL, CELL), Image.BOX)
    zero = Image.new("L", (CELL, CELL), 0)
    return Image.merge("RGBA", (zero, zero, zero, img))


# -- top-bar labels (1x, 48-texel cells) ---------------------------------------
LABEL = 48
QUALITY_CELL = (14, 21)
AB_CELL = (12, 21)


def _label_surface():
    return Surface(LABEL, LABEL, 1, 8, mode="L")


def quality_word(on):
    """The quality switch: a lamp, lit or hollow, beside HQ.  The cell hangs
    31 dp above the window, so the word sits in rows 32..45."""
    s = _label_surface()
    lamp = s.circle(4.5, 39.5, 3.6)
    if not on:
        lamp = subtract(lamp, s.circle(4.5, 39.5, 2.3))
    word = s.text_crisp(11, 44, "HQ", "sans", 11)
    s.img = union(lamp, word)
    return s.result()


def ab_letter(ch):
    """A or B for the A/B switch and the copy label, rows 39..46."""
    s = _label_surface()
    s.img = s.text_crisp(0, 47, ch, "sans", 11.5)
    return s.result()


def copy_arrow():
    s = _label_surface()
    s.img = union(s.rect(0.5, 42.3, 6.0, 43.7), s.poly([(4.5, 39.4), (8.6, 43.0), (4.5, 46.6)]))
    return s.result()


# -- the shine over the maker's badge ------------------------------------------------
SHINE_X, SHINE_Y = ATLAS_W - 384, ATLAS_H - 96      # 576, 1056
# The shine quad starts one dp below the window's bottom edge, so the
# background texel (x, y) lands on atlas texel (x + 576, y + 620).
SHINE_DX, SHINE_DY = 576, 620
BAND_X = 680.0      # centre of the highlight band in atlas texels


def shine_block(badge):
    """384 x 96 texels: red = the badge letters (aligned with the background),
    green = a soft diagonal band that the hover slides under them."""
    w, h = 384, 96
    red = Image.new("L", (w, h), 0)
    src = badge.crop((0, SHINE_Y - SHINE_DY, badge.width, badge.height))
    red.paste(src, (SHINE_DX - SHINE_X, 0))
    green = Image.new("L", (w, h), 0)
    px = green.load()
    for y in range(4, h):           # rows next to the labels above stay empty
        for x in range(w):
            ax = SHINE_X + x
            centre = BAND_X - 0.6 * (SHINE_Y + y - 1104)
            d = (ax - centre) / 16.0
            d2 = (ax - centre + 36) / 5.0
            v = math.exp(-d * d) + 0.55 * math.exp(-d2 * d2)
            px[x, y] = int(round(min(1.0, v) * 255))
    alpha = Image.new("L", (w, h), 255)
    return Image.merge("RGBA", (red, green, Image.new("L", (w, h), 0), alpha))


def unpremultiply(img):
    """Premultiplied weights to the straight colour a PNG keeps."""
    r, g, b, a = img.split()
    alpha = a.load()
    bands = [band.copy() for band in (r, g, b)]
    pixels = [band.load() for band in bands]
    for y in range(img.height):
        for x in range(img.width):
            cover = alpha[x, y]
            for px in pixels:
                px[x, y] = min(255, int(round(px[x, y] * 255.0 / cover))) if cover else 0
    return Image.merge("RGBA", (*bands, a))


def make_elements(badge):
    atlas = Image.new("RGBA", (ATLAS_W, ATLAS_H), (0, 0, 0, 0))
    atlas.paste(draw_pointer(), (0, 0))
    for cell in PIECES:
        atlas.paste(unpremultiply(draw_piece(cell)), cell_origin(cell))
    # labels: one coverage per channel, opaque
    z = Image.new("L", (LABEL, LABEL), 0)
    full = Image.new("L", (LABEL, LABEL), 255)
    q = Image.merge("RGBA", (quality_word(True), quality_word(False), z, full))
    atlas.paste(q, (QUALITY_CELL[0] * LABEL, QUALITY_CELL[1] * LABEL))
    ab = Image.merge("RGBA", (ab_letter("A"), ab_letter("B"), copy_arrow(), full))
    atlas.paste(ab, (AB_CELL[0] * LABEL, AB_CELL[1] * LABEL))
    atlas.paste(shine_block(badge), (SHINE_X, SHINE_Y))
    return atlas
