#!/usr/bin/python3
"""Generates the editor's images into resources/.

    /usr/bin/python3 tools/artwork/make_artwork.py            # write resources/
    /usr/bin/python3 tools/artwork/make_artwork.py --check    # only verify them
    /usr/bin/python3 tools/artwork/make_artwork.py --preview /tmp/zorvath-preview

Needs Debian's python3-pil and the font packages named in README.md.  The
build embeds the PNGs as they are committed; it never runs this tool.
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from PIL import Image  # noqa: E402

import chassis  # noqa: E402
import checks  # noqa: E402
import consolefont  # noqa: E402
import faces  # noqa: E402
import pieces  # noqa: E402

DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "resources"))


def generate(out, log=print):
    os.makedirs(out, exist_ok=True)
    badge = chassis.badge_texels()
    images = {
        "basemon.png": chassis.make_background(),
        "logo.png": chassis.make_wordmark(),
        "elements.png": pieces.make_elements(badge),
        "modules.png": faces.make_modules(),
        "selector.png": faces.make_selector(),
    }
    atlas, drawn = consolefont.make_font_atlas()
    images["font.png"] = atlas
    for name, img in images.items():
        # fixed compression settings keep regenerated files byte-identical
        img.save(os.path.join(out, name), optimize=True)
        log("wrote %-13s %4d x %-4d %s" % (name, img.width, img.height, img.mode))
    if drawn:
        log("font.png: %d code page 437 cells drawn here rather than taken from the font" % len(drawn))


def preview(res, out):
    import preview as pv
    os.makedirs(out, exist_ok=True)
    assets = {k: Image.open(os.path.join(res, k + ".png")).convert(m) for k, m in
              (("basemon", "RGB"), ("logo", "L"), ("elements", "RGBA"),
               ("modules", "RGB"), ("selector", "RGB"))}
    demo = [
        ("editor4", 4, [(1, 0.3, 0), (15, 0.8, 0), (17, 0.7, 0.3), (0, 0, 0)], {}),
        ("slots_a", 8, [(2, 0.1, 0), (3, 0.5, 0), (4, 0.9, 0), (5, 0.25, 0), (6, 0.75, 0),
                        (7, 0.6, 0), (8, 0.3, 0), (9, 0.8, 0)], {"wet": 0.3, "gain": 0.9}),
        ("slots_b", 8, [(10, 0.4, 0), (11, 0.5, 0), (12, 0.2, 0), (13, 0.65, 0), (14, 0.5, 0),
                        (16, 0.35, 0), (18, 1.0, 0), (19, 0.0, 0)], {"ab": True, "oversampling": False}),
        ("slots_c", 3, [(20, 0.7, 0), (21, 0.35, 0), (15, 0.1, 0)], {"shine": -0.05}),
        ("list_open", 8, [(0, 0, 0)] * 8, {"selector": 1.0, "hover_row": 5}),
        ("list_half", 4, [(1, 0.3, 0), (15, 0.8, 0), (17, 0.7, 0.3), (0, 0, 0)],
         {"selector": 0.5, "hover_row": 2}),
    ]
    for name, n, slots, kw in demo:
        for sc in (1, 2):
            img = pv.render(assets, n, slots, sc=sc, **kw)
            path = os.path.join(out, "%s@%dx.png" % (name, sc))
            img.save(path)
            print("preview", path)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", default=DEFAULT_OUT, help="directory for the PNGs (default: resources/)")
    ap.add_argument("--check", action="store_true", help="only verify the existing PNGs")
    ap.add_argument("--preview", metavar="DIR", help="also write shader-like previews into DIR")
    args = ap.parse_args()
    if not args.check:
        generate(args.out)
    problems = checks.run(args.out)
    for p in problems:
        print("CHECK FAILED:", p)
    if args.preview:
        preview(args.out, args.preview)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
