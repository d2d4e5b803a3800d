"""Small drawing kit shared by the artwork generators.

Everything is drawn supersampled into 8-bit masks and then box-filtered
down to the final texel grid, which gives clean anti-aliasing with nothing
but Pillow.  Coordinates are given in design pixels (dp); a Surface knows
how many texels one dp covers in its image (1 for the faces and the list,
2 for the background and the knob atlas).
"""

import math
import os
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

# Fonts come from Debian packages, found at their Debian paths.  The tool
# refuses to guess a substitute: a different font would silently change
# every label's metrics.
FONT_FILES = {
    # fonts-roboto-unhinted (Apache-2.0): names on faces, list, captions
    "condensed": "/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Bold.ttf",
    # fonts-dejavu-extra: the top-bar letters, hinted well at 1x
    "sans": "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
    # fonts-bebas-neue (OFL-1.1): the maker's name
    "display": "/usr/share/fonts/opentype/bebas-neue/BebasNeue-Bold.otf",
}

FONT_PACKAGES = {
    "condensed": "fonts-roboto-unhinted",
    "sans": "fonts-dejavu-extra",
    "display": "fonts-bebas-neue",
}

_font_cache = {}


def font(name, px):
    """Truetype font `name` at `px` pixels (rounded to a whole size)."""
    path = FONT_FILES[name]
    if not os.path.exists(path):
        sys.exit("missing font %s: apt-get install %s" % (path, FONT_PACKAGES[name]))
    key = (name, int(round(px)))
    if key not in _font_cache:
        _font_cache[key] = ImageFont.truetype(path, key[1])
    return _font_cache[key]


def clamp01(v):
    return 0.0 if v < 0 else 1.0 if v > 1 else v


def to8(v):
    return int(round(clamp01(v) * 255))


def union(*masks):
    out = masks[0]
    for m in masks[1:]:
        out = ImageChops.lighter(out, m)
    return out


def intersect(a, b):
    return ImageChops.multiply(a, b)


def subtract(a, b):
    return ImageChops.subtract(a, b)


def scale_mask(m, f):
    """Mask with every value multiplied by f (0..1)."""
    if f >= 1:
        return m
    return m.point(lambda v: int(v * f + 0.5))


def blur(m, radius_px):
    return m.filter(ImageFilter.GaussianBlur(radius_px)) if radius_px > 0 else m


def shift(m, dx_px, dy_px):
    return ImageChops.offset(m, int(round(dx_px)), int(round(dy_px)))


class Surface:
    """A supersampled image plus helpers that turn dp geometry into masks.

    `texels_per_dp` is the resolution of the final image, `ss` the extra
    supersampling; `f` is the number of working pixels per dp.
    """

    def __init__(self, width, height, texels_per_dp, ss, mode="RGBA", fill=0):
        self.width, self.height = width, height
        self.ss = ss
        self.f = texels_per_dp * ss
        self.k = texels_per_dp
        self.size = (width * ss, height * ss)
        self.img = Image.new(mode, self.size, fill)
        self.origin = (0.0, 0.0)

    # -- coordinates -------------------------------------------------
    def px(self, x, y):
        return ((x + self.origin[0]) * self.f, (y + self.origin[1]) * self.f)

    def blank(self, value=0):
        return Image.new("L", self.size, value)

    # -- shapes (each returns a fresh mask) ---------------------------
    def circle(self, cx, cy, r, value=255):
        m = self.blank()
        self.draw_circle(m, cx, cy, r, value)
        return m

    def draw_circle(self, m, cx, cy, r, value=255):
        x, y = self.px(cx, cy)
        rr = r * self.f
        ImageDraw.Draw(m).ellipse([x - rr, y - rr, x + rr - 1, y + rr - 1], fill=value)

    def ring(self, cx, cy, r_in, r_out):
        m = self.circle(cx, cy, r_out)
        self.draw_circle(m, cx, cy, r_in, 0)
        return m

    def rect(self, x0, y0, x1, y1, value=255):
        m = self.blank()
        a, b = self.px(x0, y0)
        c, d = self.px(x1, y1)
        ImageDraw.Draw(m).rectangle([a, b, c - 1, d - 1], fill=value)
        return m

    def rrect(self, x0, y0, x1, y1, radius, value=255):
        m = self.blank()
        self.draw_rrect(m, x0, y0, x1, y1, radius, value)
        return m

    def draw_rrect(self, m, x0, y0, x1, y1, radius, value=255):
        a, b = self.px(x0, y0)
        c, d = self.px(x1, y1)
        ImageDraw.Draw(m).rounded_rectangle(
            [a, b, c - 1, d - 1], radius=max(0, radius * self.f), fill=value)

    def poly(self, points, value=255):
        m = self.blank()
        ImageDraw.Draw(m).polygon([self.px(x, y) for x, y in points], fill=value)
        return m

    def line(self, points, width, value=255, caps=True):
        """Polyline of `width` dp with round joints and (optionally) caps."""
        m = self.blank()
        pts = [self.px(x, y) for x, y in points]
        w = max(1, int(round(width * self.f)))
        ImageDraw.Draw(m).line(pts, fill=value, width=w, joint="curve")
        if caps:
            for (x, y) in (points[0], points[-1]):
                self.draw_circle(m, x, y, width / 2.0, value)
        return m

    def polar(self, cx, cy, r, deg):
        """Point at radius r, angle deg clockwise from 12 o'clock."""
        a = math.radians(deg)
        return (cx + r * math.sin(a), cy - r * math.cos(a))

    def star(self, cx, cy, radius_fn, steps=720, rotate=0.0):
        """Closed shape whose radius follows radius_fn(angle in degrees)."""
        pts = []
        for i in range(steps):
            deg = 360.0 * i / steps + rotate
            pts.append(self.polar(cx, cy, radius_fn(deg), deg))
        return self.poly(pts)

    def text(self, x, y, s, face, size_dp, anchor="ls", tracking=0.0, value=255):
        """Text drawn at working resolution (smooth, unhinted look)."""
        m = self.blank()
        fnt = font(face, size_dp * self.f)
        draw_tracked(ImageDraw.Draw(m), self.px(x, y), s, fnt,
                     tracking * self.f, anchor, value)
        return m

    def text_crisp(self, x, y, s, face, size_px, anchor="ls", tracking=0, value=255):
        """Text rendered hinted at the final texel grid, then blown up.

        Small names at 1x read far better with the font's own hinting than
        box-filtered from a large rendering.  x, y are in dp and are snapped
        to whole texels.
        """
        small = Image.new("L", (self.width, self.height), 0)
        fx = int(round((x + self.origin[0]) * self.k))
        fy = int(round((y + self.origin[1]) * self.k))
        draw_tracked(ImageDraw.Draw(small), (fx, fy), s, font(face, size_px),
                     tracking, anchor, value)
        return small.resize(self.size, Image.NEAREST)

    def text_width(self, s, face, size_dp, tracking=0.0):
        fnt = font(face, size_dp * self.f)
        return (tracked_length(s, fnt, tracking * self.f)) / self.f

    # -- painting ------------------------------------------------------
    def paint(self, mask, color, alpha=1.0):
        """Paint `color` (tuple of floats 0..1, or L images) through mask."""
        if alpha < 1:
            mask = scale_mask(mask, alpha)
        bands = []
        for c in color:
            bands.append(c if isinstance(c, Image.Image) else Image.new("L", self.size, to8(c)))
        fill = Image.merge(self.img.mode, bands[: len(self.img.getbands())])
        self.img = Image.composite(fill, self.img, mask)

    def grad_v(self, y0, y1, v0, v1):
        """Vertical ramp image: v0 at dp y0, v1 at dp y1, flat outside."""
        a = int(round(self.px(0, y0)[1]))
        b = int(round(self.px(0, y1)[1]))
        out = Image.new("L", self.size, to8(v0))
        if b > a:
            ramp = Image.linear_gradient("L").resize((self.size[0], b - a), Image.BILINEAR)
            lo, hi = to8(v0), to8(v1)
            ramp = ramp.point(lambda t: int(lo + (hi - lo) * t / 255.0 + 0.5))
            out.paste(ramp, (0, a))
        out.paste(to8(v1), (0, max(b, 0), self.size[0], self.size[1]))
        return out

    def grad_r(self, cx, cy, r, v0, v1, power=1.0):
        """Radial ramp: v0 at the centre, v1 at radius r and beyond."""
        out = Image.new("L", self.size, to8(v1))
        d = max(2, int(round(2 * r * self.f)))
        rad = Image.radial_gradient("L").resize((d, d), Image.BILINEAR)
        lo, hi = v0, v1

        def lut(t):
            u = min(1.0, t / 181.0) ** power  # radial_gradient is 181 at half its width
            return to8(lo + (hi - lo) * u)
        rad = rad.point(lut)
        x, y = self.px(cx, cy)
        out.paste(rad, (int(round(x - d / 2)), int(round(y - d / 2))))
        return out

    def result(self):
        # Bands are filtered one by one: Pillow would otherwise treat RGBA
        # as straight alpha and un-premultiply our weights.
        size = (self.width, self.height)
        bands = [b.resize(size, Image.BOX) for b in self.img.split()]
        return Image.merge(self.img.mode, bands)


def tracked_length(s, fnt, tracking):
    if not s:
        return 0
    return sum(fnt.getlength(ch) for ch in s) + tracking * (len(s) - 1)


def draw_tracked(draw, xy, s, fnt, tracking, anchor, value):
    """Draw s letter by letter with extra spacing; anchor as in Pillow
    for the whole run ('l', 'm' or 'r' horizontally, any vertical)."""
    x, y = xy
    if tracking == 0:
        draw.text((x, y), s, font=fnt, fill=value, anchor=anchor)
        return
    total = tracked_length(s, fnt, tracking)
    h = anchor[0]
    if h == "m":
        x -= total / 2.0
    elif h == "r":
        x -= total
    for ch in s:
        draw.text((x, y), ch, font=fnt, fill=value, anchor="l" + anchor[1])
        x += fnt.getlength(ch) + tracking
