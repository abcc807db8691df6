"""End-to-end tests of the show at the display's own size, on a private X server.

  program      the full-screen program on a 1920 x 1080 display: the display keeps its mode (xrandr
               before, during and after), and the intro frame is the headless show's for that display
               (charveil-tool run --screen), centred with black margins; Escape ends it
  scaled       the same on 2560 x 1440, where the screen is shown twice as large: the intro frame as the
               headless show enlarges it, and every pixel of the screen, picture cells included, a
               2 x 2 block
  fixed        --screen 1024x768 on a 1920 x 1080 display that has no 1024 x 768 mode: the 1024 x 768
               frame fitted as before (1440 x 1080, centred), the display's mode kept
  resize       the saver in a 1920 x 1080 window, showing a 16:9 photo over 95 % of it, resized to
               1280 x 1024 and back: each time the screen is laid out for the new size at once, and
               the photos are then converted for the new grid

Usage: display_e2e.py CASE --charveil PATH --tool PATH
"""

import os
import signal
import subprocess
import sys
import tempfile

import numpy
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from photos_e2e import photo_bounds  # noqa: E402
from robustness_e2e import Program  # noqa: E402
from show_data import make_show, program_arguments  # noqa: E402
from x_window import XWindow, _xlib  # noqa: E402
from xvfb_session import WAIT_SECONDS, XvfbSession, kill_if_running, lit_bounds, poll_until  # noqa: E402

# The show's font (a console font of 8 x 16 cells) makes these grids: 1920 x 1080 is 240 x 67 cells, the
# screen 1920 x 1072 with 4 black rows above and below.
CELL_HEIGHT = 16


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def display_mode(session):
    """The current mode as xrandr reports it, such as "1920 x 1080"."""
    for line in session.run("xrandr").splitlines():
        if line.startswith("Screen 0:"):
            return line.split("current", 1)[1].split(",", 1)[0].strip()
    fail("xrandr reports no current mode")


def headless_intro(tool, data, width, height):
    """What the display shows at the last tick of the intro, by the headless show."""
    out = os.path.join(data, "sources", f"intro-{width}x{height}.png")
    subprocess.run([tool, "run", "--dir", data, "--ticks", "511", "--screen", f"{width}x{height}", "--out", out],
                   check=True, capture_output=True)
    return numpy.asarray(Image.open(out).convert("RGB"))


def wait_for_frame(session, pid, expected):
    """Polls the screen, the program frozen at each look, until it is `expected`; the last difference
    otherwise."""
    last = ["the screen never showed the frame"]

    def look():
        screen = session.screenshot(freezing=pid)
        wrong = numpy.argwhere(numpy.any(screen != expected, axis=-1))
        if not len(wrong):
            return True
        y, x = wrong[0]
        last[0] = f"{len(wrong)} pixels differ, the first at ({x}, {y}): {screen[y, x].tolist()} " \
                  f"instead of {expected[y, x].tolist()}"
        return False

    return None if poll_until(look, interval=0.02) else last[0]


def start(arguments, work, session, *options):
    return subprocess.Popen([arguments.charveil, *options], cwd=work, env=session.env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)


def end_with_escape(session, process):
    session.act_until(["xdotool", "key", "Escape"], lambda: process.poll() is not None)
    try:
        _, errors = process.communicate(timeout=WAIT_SECONDS)
    except subprocess.TimeoutExpired:
        fail(f"Escape did not end the program within {WAIT_SECONDS} s")
    if process.returncode != 0:
        fail(f"status {process.returncode}; stderr: {errors}")


def own_size_show(arguments, work, width, height, scale):
    make_show(arguments.tool, work)
    expected = headless_intro(arguments.tool, work, width, height)
    if expected.shape[:2] != (height, width):
        fail(f"the headless show's frame is {expected.shape[1]}x{expected.shape[0]}")
    with XvfbSession(width, height) as session:
        before = display_mode(session)
        process = start(arguments, work, session)
        try:
            if session.wait_for_window(lambda window: window[1] == "Main") is None:
                fail("no window named Main appeared")
            difference = wait_for_frame(session, process.pid, expected)
            if difference:
                fail(f"the intro frame is not the headless show's: {difference}")
            print(f"the intro frame at {width} x {height} is the headless show's, scale {scale}")
            during = display_mode(session)
            if scale > 1:
                check_blocks(session, process.pid, width, height, scale, lit_bounds(expected))
            end_with_escape(session, process)
        finally:
            kill_if_running(process)
        after = display_mode(session)
    if not before == during == after == f"{width} x {height}":
        fail(f"the display's mode changed: {before} before, {during} during, {after} after")
    print(f"the display kept its mode {before} before, during and after the show")


def check_blocks(session, pid, width, height, scale, intro):
    """Waits for picture cells outside the intro (its lit bounds `intro`), then checks that every pixel of
    the screen is a scale x scale block."""
    screen_height = height // scale // CELL_HEIGHT * CELL_HEIGHT * scale
    top = (height - screen_height) // 2

    def cells_shown():
        shot = session.screenshot(freezing=pid)
        lit = shot.any(axis=-1)
        lit[intro[2]:intro[3] + 1, intro[0]:intro[1] + 1] = False
        return [shot] if numpy.count_nonzero(lit) > 4000 * scale * scale else None

    shots = poll_until(cells_shown, interval=0.3)
    if shots is None:
        fail(f"no picture cells within {WAIT_SECONDS} s")
    screen = shots[0][top:top + screen_height]
    for dy in range(scale):
        for dx in range(scale):
            if not numpy.array_equal(screen[dy::scale, dx::scale], screen[::scale, ::scale]):
                fail(f"pixels ({dx}, {dy}) of the {scale} x {scale} blocks differ from their blocks' first")
    print(f"every pixel of the screen is a {scale} x {scale} block, picture cells included")


def case_program(arguments, work):
    own_size_show(arguments, work, 1920, 1080, 1)


def case_scaled(arguments, work):
    own_size_show(arguments, work, 2560, 1440, 2)


def case_fixed(arguments, work):
    make_show(arguments.tool, work)
    with XvfbSession(1920, 1080) as session:
        before = display_mode(session)
        process = start(arguments, work, session, "--screen", "1024x768")
        try:
            if session.wait_for_window(lambda window: window[1] == "Main") is None:
                fail("no window named Main appeared")

            def fitted():
                bounds = lit_bounds(session.screenshot())
                if bounds and (bounds[0] < 240 or bounds[1] > 1679):
                    fail(f"lit columns {bounds[0]}..{bounds[1]} reach beyond the fitted 240..1679")
                # The intro and then the pictures' cells reach the frame's left and right edges.
                return bounds if bounds and bounds[0] <= 250 and bounds[1] >= 1660 else None

            bounds = poll_until(fitted, interval=0.3)
            if bounds is None:
                fail(f"the 1024 x 768 frame was not fitted into 240..1679 within {WAIT_SECONDS} s")
            during = display_mode(session)
            end_with_escape(session, process)
        finally:
            kill_if_running(process)
    if before != during:
        fail(f"the mode changed from {before} to {during} on a display without 1024 x 768")
    print(f"--screen 1024x768: the frame fitted into columns {bounds[0]}..{bounds[1]}, the mode kept ({before})")


def case_resize(arguments, work):
    data = os.path.join(work, "data")
    make_show(arguments.tool, data)
    photos = os.path.join(work, "photos")
    os.makedirs(photos)
    colour = (230, 30, 30)
    Image.new("RGB", (1600, 900), colour).save(os.path.join(photos, "wide.jpg"), quality=95)
    cache = os.path.join(work, "cache")
    with XvfbSession(1920, 1080) as session:
        environment = dict(session.env, XDG_CACHE_HOME=cache)
        with XWindow(session.display, 1920, 1080) as window:
            program = Program(arguments, work, environment,
                              ["--window-id", hex(window.id), "--dir", data, "--photos", photos, "--hold", "1"])
            try:
                def covered(width, height, share):
                    def look():
                        bounds = photo_bounds(session.screenshot()[:height, :width], colour)
                        if bounds is None:
                            return None
                        area = (bounds[1] - bounds[0] + 1) * (bounds[3] - bounds[2] + 1)
                        return area if area >= share * width * height else None
                    return look

                if poll_until(covered(1920, 1080, 0.95), interval=0.3) is None:
                    fail(f"the 16:9 photo did not cover 95 % of 1920 x 1080 within {WAIT_SECONDS} s")
                print("the 16:9 photo covers at least 95 % of the 1920 x 1080 window")
                def pictures():
                    return sorted(name for name in os.listdir(os.path.join(cache, "charveil")) if name.endswith(".asc"))

                # To 1280 x 1024 the photo is converted again, for the new grid; back at 1920 x 1080 the
                # picture of the first grid is taken from the cache.
                for width, height, converted in [(1280, 1024, 2), (1920, 1080, 2)]:
                    _xlib.XResizeWindow(window.connection, window.id, width, height)
                    _xlib.XFlush(window.connection)
                    if poll_until(lambda: len(pictures()) == converted, interval=0.3) is None:
                        fail(f"at {width} x {height} the cache holds {pictures()}, not {converted} pictures")
                    if poll_until(covered(width, height, 0.95), interval=0.3) is None:
                        fail(f"the photo did not cover 95 % of {width} x {height} within {WAIT_SECONDS} s")
                    print(f"resized to {width} x {height}: the photo covers at least 95 % of it")
                program.process.send_signal(signal.SIGTERM)
                program.wait_for_end("SIGTERM")
            finally:
                program.kill()
    if program.log().strip():
        fail(f"stderr is not empty: {program.log()!r}")
    print("converted once for each of the two grids; SIGTERM ends it quietly")


def main():
    cases = {"program": case_program, "scaled": case_scaled, "fixed": case_fixed, "resize": case_resize}
    arguments = program_arguments(__doc__, cases)
    with tempfile.TemporaryDirectory(prefix="charveil-e2e-") as work:
        cases[arguments.case](arguments, work)
    print("passed")


if __name__ == "__main__":
    main()
