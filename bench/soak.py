#!/usr/bin/env python3
"""The headless soak: the whole show for a million ticks over 50 pictures.

Makes a show folder with charveil-tool (the font, the intro and 50 pictures
of mixed sizes, from 1 x 48 and 128 x 1 cells to the full screen's 128 x 48,
converted from images drawn here), then runs charveil_soak on it, which prints the resident memory after
the first cycle of effects and at the end, and the time per tick.

Usage: soak.py --soak PATH --tool PATH [--ticks 1000000] [--keep DIR]
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from show_data import make_show  # noqa: E402

PICTURES = 50
# Columns x rows; the converter allows up to the screen's 128 x 48 cells of this 8 x 16 font.
SIDES = [(2, 1), (7, 3), (16, 12), (40, 25), (64, 48), (96, 40), (110, 48), (128, 48), (128, 30),
         (100, 20), (50, 48), (128, 1), (1, 48), (80, 45)]


def make_pictures(tool, directory):
    chooser = random.Random(11)
    sources = os.path.join(directory, "sources")
    for index in range(PICTURES):
        columns, rows = SIDES[index] if index < len(SIDES) else chooser.choice(SIDES)
        image = Image.new("RGB", (4 * columns + 8, 4 * rows + 8),
                          tuple(chooser.randrange(256) for _ in range(3)))
        draw = ImageDraw.Draw(image)
        for _ in range(6):
            x0, x1 = sorted(chooser.randrange(image.width) for _ in range(2))
            y0, y1 = sorted(chooser.randrange(image.height) for _ in range(2))
            draw.ellipse((x0, y0, x1, y1), fill=tuple(chooser.randrange(256) for _ in range(3)))
        path = os.path.join(sources, f"picture{index:02}.png")
        image.save(path)
        subprocess.run([tool, "convert", path, "--font", os.path.join(directory, "f001.fnt"),
                        "--columns", str(columns), "--rows", str(rows),
                        "--out", os.path.join(directory, f"picture{index:02}.asc")],
                       check=True, capture_output=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--soak", required=True, help="the built charveil_soak")
    parser.add_argument("--tool", required=True, help="the built charveil-tool")
    parser.add_argument("--ticks", type=int, default=1000000)
    parser.add_argument("--keep", help="make the show folder here and keep it")
    arguments = parser.parse_args()
    tool = os.path.abspath(arguments.tool)
    with tempfile.TemporaryDirectory(prefix="charveil-soak-") as work:
        directory = os.path.abspath(arguments.keep) if arguments.keep else work
        make_show(tool, directory, pictures=False)
        make_pictures(tool, directory)
        print(f"show: {PICTURES} pictures in {directory}", flush=True)
        command = [os.path.abspath(arguments.soak), directory, "--ticks", str(arguments.ticks)]
        sys.exit(subprocess.run(command).returncode)


if __name__ == "__main__":
    main()
