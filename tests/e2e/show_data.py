"""Makes a show directory (font, pictures, intro clip) with charveil-tool.

The sources are images drawn here; the font comes from a console font that
the system's console packages install.
"""

import argparse
import os
import subprocess
import tempfile

import numpy
from PIL import Image, ImageDraw

from xvfb_session import WAIT_SECONDS, poll_until

CONSOLE_FONT = "/usr/share/consolefonts/Lat15-Terminus16.psf.gz"
INTRO_SIZE = (400, 400)
INTRO_X, INTRO_Y = 312, 184
# Cells appear from tick 512 on, a tick every 5 ms at the soonest.
TICK_512_SECONDS = 512 * 0.005


def program_arguments(description, cases=None):
    """The command line every end-to-end script takes: the case (one of `cases`, when given), the built
    charveil (--charveil) and charveil-tool (--tool), both made absolute."""
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    if cases is not None:
        parser.add_argument("case", choices=sorted(cases))
    parser.add_argument("--charveil", required=True)
    parser.add_argument("--tool", required=True)
    arguments = parser.parse_args()
    arguments.charveil = os.path.abspath(arguments.charveil)
    arguments.tool = os.path.abspath(arguments.tool)
    return arguments


def run_case(description, cases):
    """Runs the case the command line names (program_arguments) in a temporary folder of its own."""
    arguments = program_arguments(description, cases)
    with tempfile.TemporaryDirectory(prefix="charveil-e2e-") as work:
        cases[arguments.case](arguments, work)
    print("passed")


def make_show(tool, directory, pictures=True):
    os.makedirs(directory, exist_ok=True)
    sources = os.path.join(directory, "sources")
    os.makedirs(sources, exist_ok=True)

    def run(*arguments):
        subprocess.run([tool, *arguments], check=True, capture_output=True)

    run("make-font", CONSOLE_FONT, "--out", os.path.join(directory, "f001.fnt"))

    intro = Image.new("RGB", INTRO_SIZE, (30, 60, 200))
    draw = ImageDraw.Draw(intro)
    draw.rectangle((40, 40, 360, 360), fill=(240, 240, 240))
    draw.ellipse((120, 120, 280, 280), fill=(220, 40, 40))
    intro_path = os.path.join(sources, "intro.png")
    intro.save(intro_path)
    run("make-clip", "--out", os.path.join(directory, "intro.clp"), intro_path)

    if pictures:
        for index, colour in enumerate([(250, 200, 40), (60, 220, 120)]):
            image = Image.new("RGB", (320, 240), (40, 40, 120))
            ImageDraw.Draw(image).ellipse((40, 30, 280, 210), fill=colour)
            path = os.path.join(sources, f"picture{index}.png")
            image.save(path)
            run("convert", path, "--font", os.path.join(directory, "f001.fnt"),
                "--out", os.path.join(directory, f"picture{index}.asc"))


def expected_intro_screen(tool, directory, width=1024, height=768, x=312, y=184):
    """The screen before the first effect step: black with the intro's first frame at (x, y)."""
    black = os.path.join(directory, "sources", "black.png")
    Image.new("RGB", (width, height)).save(black)
    out = os.path.join(directory, "sources", "expected-intro.png")
    subprocess.run([tool, "composite", "--target", black, "--clip", os.path.join(directory, "intro.clp"),
                    "--frame", "0", "--x", str(x), "--y", str(y), "--out", out], check=True, capture_output=True)
    return out


def intro_difference(screen, expected):
    """None when the screen shows the expected intro screen, else a description of the first difference."""
    wrong = numpy.argwhere(numpy.any(screen != expected, axis=-1))
    if not len(wrong):
        return None
    y, x = wrong[0]
    return (f"{len(wrong)} pixels differ from the intro on black, the first at ({x}, {y}): "
            f"{screen[y, x].tolist()} instead of {expected[y, x].tolist()}")


def wait_for_intro(session, program, expected):
    """Polls the screen, with the program frozen at each look, until it shows the intro on black: None
    then, else the last difference seen. A frame still being drawn is looked at again; lit pixels
    outside the intro end the wait at once."""
    last = [f"the screen stayed black for {WAIT_SECONDS} s"]

    def look():
        screen = session.screenshot(freezing=program)
        if not numpy.any(screen != 0):
            return None
        difference = intro_difference(screen, expected)
        if difference is None:
            return "intro"
        last[0] = difference
        return "outside" if lit_outside_intro(screen) else None

    return None if poll_until(look, interval=0.02) == "intro" else last[0]


def lit_outside_intro(screen):
    outside = numpy.any(screen != 0, axis=-1)
    outside[INTRO_Y:INTRO_Y + INTRO_SIZE[1], INTRO_X:INTRO_X + INTRO_SIZE[0]] = False
    return outside.sum()


def wait_for_cells(session):
    """Polls until picture cells light 1000 pixels outside the intro (a busy machine ticks slower than
    one tick every 5 ms); how many are lit, or None when they did not come in time."""
    def enough_cells():
        lit = lit_outside_intro(session.screenshot())
        return lit if lit >= 1000 else 0

    return poll_until(enough_cells, interval=0.5)
