#!/usr/bin/python3
"""Makes charveil.ico, the Windows programs' icon, from a bundled character picture: the picture is
drawn whole by charveil-tool render, a square around the cat's eye is cut out (its characters at their
own size in the 256 px image), scaled to 48, 32 and 16 px, and packed by icoutils' icotool (the 256 px
image stored as PNG, as the system expects of that size).

  make-icon.py --tool charveil-tool --font f001.fnt --picture cat.asc --out charveil.ico
"""

import argparse
import os
import subprocess
import tempfile

from PIL import Image

# The square of the drawn 1024 x 768 screen the icon shows (left, top, right, bottom).
SQUARE = (262, 157, 518, 413)
SIZES = (16, 32, 48)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for name in ("tool", "font", "picture", "out"):
        parser.add_argument("--" + name, required=True)
    arguments = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="charveil-icon-") as work:
        drawn = os.path.join(work, "drawn.png")
        subprocess.run([arguments.tool, "render", "--font", arguments.font, "--picture", arguments.picture,
                        "--effect", "0", "--out", drawn], check=True, stdout=subprocess.DEVNULL)
        square = Image.open(drawn).convert("RGB").crop(SQUARE)
        large = os.path.join(work, "256.png")
        square.save(large)
        small = []
        for size in SIZES:
            path = os.path.join(work, f"{size}.png")
            square.resize((size, size), Image.Resampling.LANCZOS).convert("RGBA").save(path)
            small.append(path)
        subprocess.run(["icotool", "--create", "--output", arguments.out, *small, "--raw=" + large], check=True)


if __name__ == "__main__":
    main()
