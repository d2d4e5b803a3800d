"""The enclosure (basemon.png), the vertical word mark (logo.png) and the
maker's badge whose letters the hover shine lights up.

basemon.png is 152 x 267 dp at 2x.  The editor pins its upper 35 % to the
top of the window and its lower 65 % to the bottom and repeats the row at
65 % in between, so nothing but vertical runs may cross that row: the
enclosure colour, its side edges and the dark module bay.  The layout is
that of four module slots (content 152 x 534 dp); things pinned to the
bottom are placed at (their distance from the content bottom) above the
image bottom.
"""

import math

from PIL import Image

from artkit import Surface, blur, intersect, shift, subtract, union
from faces import NOTCH, TAB

IMG_W, IMG_H = 152, 267            # dp
SEAM = IMG_H * 0.35                # 93.45 dp: the repeated row

BODY = (224, 218, 202)             # bone enclosure
BODY_DARK = (168, 161, 146)        # edges, engraving
BODY_LIGHT = (238, 234, 222)
PLATE = (236, 232, 221)            # raised plates behind the top-bar labels
BAY = (15, 14, 18)                 # module bay, under the additive faces
MASTER = (40, 38, 45)              # the output plate with the two big knobs
INK = (74, 70, 64)                 # maker badge, captions

COLUMN = (26.0, 52.0, 140.0, IMG_H - 101.0)
KNOB_Y = IMG_H - 122.0
KNOBS = ((57.0, "DRY/WET"), (109.0, "GAIN"))
FACE_PERIOD = 78.0
LAST_FACE_TOP = IMG_H - 237.0      # top of the lowest face, pinned to the bottom


def bottom(b):
    """Image y of a point b dp above the content's bottom edge."""
    return IMG_H - b


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def rgb(c):
    return tuple(v / 255.0 for v in c)


# -- maker badge -----------------------------------------------------------
BADGE_CY = bottom(25.0)


def badge_mask(s):
    """Letters and emblem of the maker's badge (shared with the shine)."""
    text = "FRAMEWRIGHT"
    size = 13.0
    track = 1.6
    tw = s.text_width(text, "display", size, track)
    ew = 11.0                       # emblem width
    gap = 5.0
    x0 = 76.0 - (ew + gap + tw) / 2.0
    cy = BADGE_CY
    # emblem: a square frame with a set square across it
    e = subtract(s.rect(x0, cy - 5.5, x0 + ew, cy + 5.5), s.rect(x0 + 1.6, cy - 3.9, x0 + ew - 1.6, cy + 3.9))
    e = union(e, s.poly([(x0 + 3.2, cy + 3.9), (x0 + ew - 3.2, cy - 2.3), (x0 + ew - 3.2, cy + 3.9)]))
    letters = s.text(x0 + ew + gap, cy + 4.6, text, "display", size, anchor="ls", tracking=track)
    return union(e, letters)


# -- background ---------------------------------------------------------------
def screw(s, cx, cy):
    s.paint(blur(s.circle(cx + 0.4, cy + 0.7, 3.4), 0.6 * s.f), rgb((150, 143, 128)))
    s.paint(s.circle(cx, cy, 3.3), rgb((140, 136, 128)))
    s.paint(s.circle(cx, cy, 2.9), (s.grad_v(cy - 3, cy + 3, 0.86, 0.62),) * 3)
    cross = union(s.line([(cx - 1.7, cy), (cx + 1.7, cy)], 0.75, caps=False),
                  s.line([(cx, cy - 1.7), (cx, cy + 1.7)], 0.75, caps=False))
    s.paint(cross, rgb((70, 68, 64)))


def plate(s, x0, y0, x1, y1, r=3.0):
    s.paint(blur(s.rrect(x0, y0 + 0.8, x1, y1 + 0.8, r), 0.7 * s.f), rgb(BODY_DARK), 0.8)
    s.paint(s.rrect(x0, y0, x1, y1, r), rgb((176, 170, 156)))
    s.paint(s.rrect(x0 + 0.5, y0 + 0.5, x1 - 0.5, y1 - 0.5, r - 0.5), rgb(PLATE))


def big_knob(s, cx, cy):
    # scale: 11 ticks over the same 288 degrees the pointer sweeps
    ticks = []
    for k in range(11):
        deg = -144 + 28.8 * k
        r0 = 16.2 if k in (0, 5, 10) else 16.8
        ticks.append(s.line([s.polar(cx, cy, r0, deg), s.polar(cx, cy, 18.6, deg)], 0.7, caps=False))
    s.paint(union(*ticks), rgb((196, 191, 180)))
    s.paint(blur(s.circle(cx + 0.6, cy + 1.4, 14.8), 1.2 * s.f), (0, 0, 0), 0.8)
    # knurled skirt
    s.paint(s.circle(cx, cy, 14.5), rgb((22, 21, 24)))
    ridges = []
    for k in range(40):
        deg = k * 9.0
        ridges.append(s.line([s.polar(cx, cy, 12.4, deg), s.polar(cx, cy, 14.2, deg)], 0.6, caps=False))
    s.paint(union(*ridges), rgb((58, 56, 62)))
    s.paint(s.ring(cx, cy, 11.6, 12.4), rgb((10, 10, 12)))
    # cream cap: the black pointer dot orbits on it at radius 8
    cap = s.circle(cx, cy, 11.6)
    s.paint(cap, tuple(s.grad_v(cy - 11.6, cy + 11.6, a, b) for a, b in
                       zip(rgb((244, 240, 230)), rgb((200, 194, 180)))))
    s.paint(s.circle(cx, cy, 10.4), tuple(s.grad_v(cy - 10.4, cy + 10.4, a, b) for a, b in
                                         zip(rgb((226, 221, 208)), rgb((240, 236, 226)))))


def make_background():
    s = Surface(IMG_W * 2, IMG_H * 2, 2, 4, mode="RGB", fill=BODY)

    # window edge: a darker line all round and a light one inside it
    s.paint(subtract(s.rect(0, 0, IMG_W, IMG_H), s.rect(1, 1, IMG_W - 1, IMG_H - 1)), rgb(BODY_DARK))
    s.paint(subtract(s.rect(1, 1, IMG_W - 1, IMG_H - 1), s.rect(1.5, 1.5, IMG_W - 1.5, IMG_H - 1.5)),
            rgb(BODY_LIGHT))

    # top bar: raised plates under the quality word, the copy label and A/B
    plate(s, 55.5, -4.0, 93.5, 17.0)
    plate(s, 69.5, 19.5, 103.5, 35.0)
    plate(s, 113.5, 19.5, 131.5, 35.0)
    s.paint(s.text(64.0, 30.5, "COPY", "condensed", 6.2, anchor="rs", tracking=0.35), rgb(INK))

    # the module bay: cut into the enclosure, shadowed at the top and left
    x0, y0, x1, y1 = COLUMN
    s.paint(s.rrect(x0 - 2, y0 - 2, x1 + 2, y1 + 2, 3), rgb(BODY_LIGHT))
    s.paint(s.rrect(x0 - 2, y0 - 2, x1 + 1, y1 + 1, 3), rgb((150, 143, 129)))
    s.paint(s.rect(x0, y0, x1, y1), rgb(BAY))

    # the input: a dark plate above the first face whose tab fills its notch
    first = 63.0 - FACE_PERIOD      # a face above the first one would end here
    inp = union(s.rrect(x0 + 1, y0 + 1, x1 - 1, first + 77.0, 2),
                s.rrect(x0 + TAB[0], y0 + 3, x0 + TAB[1], first + TAB[2], 3.5))
    s.paint(inp, rgb(MASTER))
    s.paint(s.line([(79.5, 64.0), (83.0, 67.5), (86.5, 64.0)], 1.0), rgb((110, 106, 118)))
    s.paint(s.text(36.0, 59.6, "IN", "condensed", 5.6, anchor="ls", tracking=0.4), rgb((120, 116, 128)))

    # the output plate: the bottom of the chain, holding dry/wet and gain
    top = LAST_FACE_TOP + FACE_PERIOD + 1.0
    master = subtract(s.rrect(x0 + 1, top, x1 - 1, y1 - 1, 5),
                      s.rrect(x0 + NOTCH[0], top - 6, x0 + NOTCH[1], top - 1 + NOTCH[2], 4))
    s.paint(master, rgb(MASTER))
    rim = subtract(master, s.rect(x0, top + 1, x1, y1))
    s.paint(rim, rgb((64, 62, 72)))
    for cx, caption in KNOBS:
        s.paint(s.text(cx, top + 13.8, caption, "condensed", 6.2, anchor="ms", tracking=0.35),
                rgb((176, 172, 184)))
        big_knob(s, cx, KNOB_Y)

    # what it is, quietly, above the badge
    s.paint(s.text(76.0, bottom(66.0), "MULTI-STAGE DISTORTION", "condensed", 5.6, anchor="ms",
                   tracking=1.3), rgb((150, 143, 128)))

    # a groove above the maker's badge
    gy = bottom(49.0)
    s.paint(s.rect(6, gy, IMG_W - 6, gy + 0.5), rgb(BODY_DARK))
    s.paint(s.rect(6, gy + 0.5, IMG_W - 6, gy + 1.0), rgb(BODY_LIGHT))

    # maker badge: engraved letters the hover shine sweeps across
    mask = badge_mask(s)
    s.paint(shift(mask, 0, 0.5 * s.f), rgb(BODY_LIGHT))
    s.paint(mask, rgb(INK))

    for cx, cy in ((8, 8), (IMG_W - 8, 8), (8, IMG_H - 8), (IMG_W - 8, IMG_H - 8)):
        screw(s, cx, cy)
    return s.result()


def badge_texels():
    """The badge mask at the background's texel grid (304 x 534, L)."""
    s = Surface(IMG_W * 2, IMG_H * 2, 2, 4, mode="L")
    return badge_mask(s).resize((IMG_W * 2, IMG_H * 2), Image.BOX)


# -- the word mark ----------------------------------------------------------------
def _bar(s, p0, p1, width):
    """A straight stroke with square ends, as a polygon."""
    (x0, y0), (x1, y1) = p0, p1
    dx, dy = x1 - x0, y1 - y0
    n = math.hypot(dx, dy)
    ox, oy = -dy / n * width / 2, dx / n * width / 2
    return s.poly([(x0 + ox, y0 + oy), (x1 + ox, y1 + oy), (x1 - ox, y1 - oy), (x0 - ox, y0 - oy)])


def _letter(s, ch, x, w, top, h, sv, sh):
    """One extended, geometric capital in the box x..x+w, top..top+h."""
    box = s.rect(x, top, x + w, top + h)
    b = top + h
    ro = 4.6                                   # outer corner radius of round letters
    if ch == "Z":
        parts = [s.rect(x, top, x + w, top + sh), s.rect(x, b - sh, x + w, b),
                 _bar(s, (x + w - sv * 0.3, top + sh * 0.6), (x + sv * 0.3, b - sh * 0.6), sv * 1.15)]
    elif ch == "O":
        parts = [subtract(s.rrect(x, top, x + w, b, ro), s.rrect(x + sv, top + sh, x + w - sv, b - sh, ro - sv * 0.8))]
    elif ch == "R":
        mid = top + h * 0.56
        bowl = subtract(s.rrect(x, top, x + w, mid + sh / 2, ro),
                        s.rrect(x + sv, top + sh, x + w - sv, mid - sh / 2, ro - sv * 0.8))
        leg = intersect(_bar(s, (x + w * 0.52, mid), (x + w, b + 0.6), sv * 1.2), s.rect(x, mid, x + w, b))
        parts = [bowl, s.rect(x, top, x + sv, b), leg]
    elif ch == "V":
        parts = [_bar(s, (x + sv * 0.45, top), (x + w / 2, b), sv * 1.1),
                 _bar(s, (x + w - sv * 0.45, top), (x + w / 2, b), sv * 1.1)]
    elif ch == "A":
        bar_y = top + h * 0.62
        parts = [_bar(s, (x + sv * 0.45, b), (x + w / 2, top), sv * 1.1),
                 _bar(s, (x + w - sv * 0.45, b), (x + w / 2, top), sv * 1.1),
                 s.rect(x + w * 0.25, bar_y, x + w * 0.75, bar_y + sh)]
    elif ch == "T":
        parts = [s.rect(x, top, x + w, top + sh), s.rect(x + w / 2 - sv / 2, top, x + w / 2 + sv / 2, b)]
    elif ch == "H":
        parts = [s.rect(x, top, x + sv, b), s.rect(x + w - sv, top, x + w, b),
                 s.rect(x, top + h / 2 - sh / 2, x + w, top + h / 2 + sh / 2)]
    else:
        raise ValueError(ch)
    return intersect(union(*parts), box)


WORD = [("Z", 30.0), ("O", 34.0), ("R", 32.0), ("V", 34.0), ("A", 34.0), ("T", 30.0), ("H", 32.0)]


def make_wordmark():
    """logo.png: ZORVATH reading bottom to top, white ink on black, 19 x 327."""
    length, across = 327, 19
    s = Surface(length, across, 1, 8, mode="L")
    gap = 12.0
    total = sum(w for _, w in WORD) + gap * (len(WORD) - 1)
    x = (length - total) / 2.0
    cap = 14.0
    top = (across - cap) / 2.0
    masks = []
    for ch, w in WORD:
        masks.append(_letter(s, ch, x, w, top, cap, 3.3, 2.8))
        x += w + gap
    s.img = union(*masks)
    return s.result().transpose(Image.ROTATE_90)
