"""Rough software stand-in for the editor's shaders, to judge the artwork.

It composes the editor the way the GL passes do - stretched background,
additive faces in the module colours, premultiplied knob pieces, the type
list, pointer dots, top-bar labels and the badge shine - at UI scale 1 or
2.  Filtering is simpler than the GPU's, so use it for looks, not for
pixel-exact checks.
"""

import math

from PIL import Image, ImageChops

from modtable import MODULES, PANEL_BG, PANEL_TX, PIECES, TWO_AXIS


def sharpen(img, dpi):
    """The shaders' S(v) = clamp((v - 0.5) * dpi + 0.5) on every band."""
    if dpi <= 1:
        return img
    lut = [max(0, min(255, int(round((v / 255.0 - 0.5) * dpi * 255 + 127.5)))) for v in range(256)]
    return img.point(lut * len(img.getbands()))


def colourise(img, bg, tx, kn):
    m = []
    for i in range(3):
        m += [bg[i] / 256.0, tx[i] / 256.0, kn[i] / 256.0, 0]
    return img.convert("RGB", matrix=tuple(m))


def additive(canvas, layer, xy):
    x, y = xy
    box = (x, y, x + layer.width, y + layer.height)
    canvas.paste(ImageChops.add(canvas.crop(box), layer), box)


def over_premultiplied(canvas, rgb, alpha, xy):
    x, y = xy
    box = (x, y, x + rgb.width, y + rgb.height)
    under = canvas.crop(box)
    keep = ImageChops.invert(alpha).convert("RGB")
    canvas.paste(ImageChops.add(ImageChops.multiply(under, keep), rgb), box)


def background(base, n, selector, sc):
    H = 222 + 78 * n
    W2, H2 = 304, 2 * H
    out = Image.new("RGB", (W2, H2))
    top = int(0.35 * 534)                        # rows taken 1:1 from the top
    out.paste(base.crop((0, 0, W2, top)), (0, 0))
    keep = 534 - top
    out.paste(base.crop((0, top, W2, 534)), (0, H2 - keep))
    seam = base.crop((0, top, W2, top + 1)).resize((W2, max(1, H2 - keep - top)))
    out.paste(seam, (0, top))
    if selector > 0:
        x0, x1 = 52, 280                          # column, 2x texels
        y0, y1 = int(50.7 * 2), int(H2 - 101.46 * 2)
        col = out.crop((x0, y0, x1, y1))
        shifted = Image.new("RGB", col.size, 0)
        visible = int(round((1 - selector) * (x1 - x0)))
        if visible > 0:
            shifted.paste(col.crop((x1 - x0 - visible, 0, x1 - x0, col.height)), (0, 0))
        out.paste(shifted, (x0, y0))
    return out.resize((152 * sc, H * sc), Image.BOX) if sc == 1 else out


def render(assets, n, slots, wet=1.0, gain=0.5, sc=2, selector=0.0, hover_row=-1,
           oversampling=True, ab=False, shine=None, scroll=0.0):
    base, logo, elements, modules, listimg = (assets[k] for k in
                                              ("basemon", "logo", "elements", "modules", "selector"))
    H = 222 + 78 * n
    canvas = background(base, n, selector, sc)

    # word mark
    c = max(327, min(480, 0.75 * (78 * n + 75)))
    L = min(78 * n + 75, c)
    b = 98 + int(math.floor(max(78 * n + 75 - c, 0) / 2 + 0.5))
    cov = sharpen(logo.resize((19 * sc, int(round(L * sc))), Image.BILINEAR), sc)
    canvas.paste((0, 0, 0), (3 * sc, int(round((H - b - L) * sc))), cov)

    # module faces, additive
    mod_s = sharpen(modules.resize((modules.width * sc, modules.height * sc), Image.BILINEAR), sc)
    if selector < 1:
        w = int(round(114 * sc * (1 - selector)))
        for k in range(n):
            t = slots[k][0]
            _, _, bg, tx, kn, _, mask = MODULES[t]
            if mask >= 0:
                kn = (0, 0, 0)
            cell = mod_s.crop(((t * 116 + 1) * sc, 0, (t * 116 + 115) * sc, 89 * sc))
            face = colourise(cell, bg, tx, kn)
            face = face.crop((114 * sc - w, 0, 114 * sc, 89 * sc)) if w < 114 * sc else face
            if w > 0:
                additive(canvas, face, (26 * sc, (63 + 78 * k) * sc))

    # type list
    if selector > 0:
        ph = 78 * n + 69
        lw = int(round(114 * sc * selector))
        red, _, blue = listimg.split()
        vis = min(ph, listimg.height)
        off = int(round(scroll * (listimg.height - vis)))
        strip = Image.new("L", (114, ph))
        strip.paste(red.crop((0, off, 114, off + vis)), (0, 0))
        if ph > vis:   # the GPU clamps to the list's bottom row
            strip.paste(red.crop((0, listimg.height - 1, 114, listimg.height)).resize((114, ph - vis)), (0, vis))
        shade = Image.new("L", (114, ph), 255)
        shade.paste(ImageChops.invert(blue.crop((0, 0, 114, 1))), (0, 0))
        shade.paste(ImageChops.invert(blue.crop((0, listimg.height - 1, 114, listimg.height))), (0, ph - 1))
        shade.paste(ImageChops.invert(blue.crop((0, 200, 1, 201))).resize((1, ph)), (0, 0))
        strip = sharpen(strip.resize((114 * sc, ph * sc), Image.BILINEAR), sc)
        shade = sharpen(shade.resize((114 * sc, ph * sc), Image.BILINEAR), sc)
        lum = ImageChops.multiply(strip, shade).crop((0, 0, lw, ph * sc))
        panel = ImageChops.multiply(Image.merge("RGB", (lum, lum, lum)), Image.new("RGB", lum.size, PANEL_BG))
        if hover_row >= 0:
            y0 = (hover_row * 23 - off) * sc
            box = (0, max(0, y0), lw, max(0, min(ph * sc, y0 + 23 * sc)))
            if box[3] > box[1]:
                hl = Image.merge("RGB", (lum.crop(box),) * 3)
                panel.paste(ImageChops.multiply(hl, Image.new("RGB", hl.size, PANEL_TX)), box)
        additive(canvas, panel, ((140 * sc) - lw, 52 * sc))

    # shine over the badge
    if shine is not None:
        blk = elements.crop((576, 1056, 960, 1152))
        red = blk.getchannel("R")
        green = elements.getchannel("G")
        shift_px = int(round(shine * 384))
        sh = Image.new("L", (384, 96), 0)
        sh.paste(green.crop((576 + shift_px, 1056, 960 + shift_px, 1152)), (0, 0))
        glow = ImageChops.multiply(sh, red).point(lambda v: int(v * 0.742))
        glow = glow.crop((0, 2, 304, 96)).resize((152 * sc, 47 * sc), Image.BILINEAR)
        layer = Image.merge("RGB", (glow, glow, glow))
        additive(canvas, layer, (0, (H - 47) * sc))

    # knob pieces, premultiplied, clipped to their face (and window)
    if selector < 1:
        el_dpi = max(0.5 * sc, 1)
        for k in range(n):
            t, value, value2 = slots[k]
            if t == 0:
                continue
            _, _, bg, tx, kn, _, mask = MODULES[t]
            fx, fy = 26 * sc, (63 + 78 * k) * sc
            layer_rgb = Image.new("RGB", (114 * sc, 89 * sc), 0)
            layer_a = Image.new("L", (114 * sc, 89 * sc), 0)
            for cell, rotation, radius, arc in PIECES[t]:
                cx0, cy0 = (cell // 6) * 192, (cell % 6) * 192
                piece = sharpen(elements.crop((cx0, cy0, cx0 + 192, cy0 + 192)), el_dpi)
                if sc == 1:
                    piece = piece.resize((96, 96), Image.BOX)
                rot = rotation * (0.5 - value) * 360.0
                if t in TWO_AXIS:
                    ox, oy = (value - 0.5) * radius, (value2 - 0.5) * radius
                else:
                    a = (value - 0.5) * 2 * math.pi * arc
                    ox, oy = radius * math.sin(a), radius * math.cos(a)
                piece = piece.rotate(rot, resample=Image.BICUBIC)
                rgb = colourise(piece.convert("RGB"), bg, tx, kn)
                alpha = piece.getchannel("A")
                px = int(round((23 + ox) * sc))           # quad left relative to the face
                py = int(round((-5 - oy) * sc))
                lr = Image.new("RGB", layer_rgb.size, 0)
                la = Image.new("L", layer_a.size, 0)
                lr.paste(rgb, (px, py))
                la.paste(alpha, (px, py))
                if mask >= 0:
                    m = sharpen(modules.getchannel("B").crop((mask * 116 + 1, 0, mask * 116 + 115, 89))
                                .resize((114 * sc, 89 * sc), Image.BILINEAR), el_dpi)
                    lr = ImageChops.multiply(lr, m.convert("RGB"))
                    la = ImageChops.multiply(la, m)
                keep = ImageChops.invert(la).convert("RGB")
                layer_rgb = ImageChops.add(ImageChops.multiply(layer_rgb, keep), lr)
                layer_a = ImageChops.add(ImageChops.multiply(layer_a, ImageChops.invert(la)), la)
            slide = int(round(114 * sc * selector))
            if slide:
                layer_rgb = ImageChops.offset(layer_rgb, -slide, 0).crop((0, 0, 114 * sc - slide, 89 * sc))
                layer_a = ImageChops.offset(layer_a, -slide, 0).crop((0, 0, 114 * sc - slide, 89 * sc))
            over_premultiplied(canvas, layer_rgb, layer_a, (fx, fy))

    # big knob pointers
    if selector < 1:
        dot = sharpen(elements.getchannel("A").crop((0, 0, 192, 192)), max(0.5 * sc, 1))
        if sc == 1:
            dot = dot.resize((96, 96), Image.BOX)
        for cx, v in ((57, wet), (109, gain)):
            a = (v - 0.5) * 0.8 * 2 * math.pi
            x = cx + 8 * math.sin(a) - 48 - 114 * selector
            if x + 48 < 26:
                continue
            y = H - 122 - 8 * math.cos(a) - 48
            canvas.paste((0, 0, 0), (int(round(x * sc)), int(round(y * sc))), dot)

    # top-bar labels
    def label(cell, channel, x, ytop):
        cx0, cy0 = cell[0] * 48, cell[1] * 48
        cov = elements.getchannel(channel).crop((cx0, cy0, cx0 + 48, cy0 + 48))
        cov = sharpen(cov.resize((48 * sc, 48 * sc), Image.BILINEAR), sc)
        canvas.paste((0, 0, 0), (x * sc, ytop * sc), cov)
    label((14, 21), "R" if oversampling else "G", 60, -31)
    cur, other = ("G", "R") if ab else ("R", "G")
    label((12, 21), cur, 117, -16)
    label((12, 21), cur, 73, -16)
    label((12, 21), "B", 82, -16)
    label((12, 21), other, 91, -16)
    return canvas
