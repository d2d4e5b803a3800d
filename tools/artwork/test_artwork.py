"""Tests for the committed artwork and its generator.

    /usr/bin/python3 -m unittest discover -s tools/artwork -p 'test_*.py'
"""

import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from PIL import Image  # noqa: E402

import artkit  # noqa: E402
import checks  # noqa: E402
import consolefont  # noqa: E402

RESOURCES = os.path.normpath(os.path.join(HERE, "..", "..", "resources"))
NAMES = sorted(checks.EXPECTED)


def _generator_inputs_present():
    files = list(artkit.FONT_FILES.values()) + consolefont.PSF_FILES
    return all(os.path.exists(f) for f in files)


class CommittedArtwork(unittest.TestCase):
    def test_committed_images_meet_the_shader_conventions(self):
        self.assertEqual(checks.run(RESOURCES), [])

    def test_checks_notice_a_transparent_label(self):
        tmp = tempfile.mkdtemp()
        try:
            for name in NAMES:
                shutil.copy(os.path.join(RESOURCES, name), tmp)
            el = Image.open(os.path.join(tmp, "elements.png")).copy()
            # A transparent texel inside the quality cell: the editor's
            # loader would wipe out its coverage.
            el.putpixel((680, 1040), (0, 255, 0, 0))
            el.save(os.path.join(tmp, "elements.png"))
            self.assertTrue(any("is not opaque" in p for p in checks.run(tmp)))
        finally:
            shutil.rmtree(tmp)


@unittest.skipUnless(_generator_inputs_present(), "fonts for the generator are not installed")
class Generator(unittest.TestCase):
    def test_regenerating_reproduces_the_committed_pixels(self):
        import make_artwork
        tmp = tempfile.mkdtemp()
        try:
            make_artwork.generate(tmp, log=lambda *args: None)
            for name in NAMES:
                new = Image.open(os.path.join(tmp, name))
                old = Image.open(os.path.join(RESOURCES, name))
                self.assertEqual((new.mode, new.size), (old.mode, old.size), name)
                self.assertTrue(new.tobytes() == old.tobytes(), "%s differs from the generator's output" % name)
        finally:
            shutil.rmtree(tmp)


if __name__ == "__main__":
    unittest.main()
