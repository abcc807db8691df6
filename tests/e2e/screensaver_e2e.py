"""End-to-end tests of the charveil program on a private X server.

  show         the intro on black at (312, 184) before the first effect step,
               picture cells later, and Escape ending the program with status 0
  fitted       on a 1280 x 720 display, which has no 1024 x 768 mode: the whole frame scaled to
               960 x 720 and centred, black bands beside it
  no-pictures  a directory without pictures shows the "Error loading immages"
               message box; dismissing it ends the program with status 0
  any-input    a key (Space), a click, a middle click and a mouse move of 100 pixels each end the program
               with status 0; a jitter of 3 pixels before them does not
  window-moved the show's window moved under the still pointer, as a window manager may place it: by
               (100, 60), away from under the pointer and back, which the pointer's leaving and entering
               report as moves in the window; the program goes on, and a mouse move of 100 pixels then
               ends it with status 0

Usage: screensaver_e2e.py CASE --charveil PATH --tool PATH
"""

import os
import subprocess
import sys
import tempfile
import time

import numpy
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from show_data import (expected_intro_screen, lit_outside_intro, make_show, program_arguments,  # noqa: E402
                       wait_for_cells, wait_for_intro)
from xvfb_session import WAIT_SECONDS, XvfbSession, kill_if_running, lit_bounds, poll_until, spans  # noqa: E402


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def is_main_window(window):
    return window[1] == "Main"


def start(charveil, directory, session):
    return subprocess.Popen([charveil], cwd=directory, env=session.env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def finish(process, seconds):
    """Waits for the program to end; its status and stderr."""
    try:
        _, errors = process.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        fail(f"the program did not end within {seconds} s")
    return process.returncode, errors


def make_show_and_intro(arguments, work):
    """Makes the show's files in `work`; the screen of its intro."""
    make_show(arguments.tool, work)
    return numpy.asarray(Image.open(expected_intro_screen(arguments.tool, work)).convert("RGB"))


def case_show(arguments, work):
    expected = make_show_and_intro(arguments, work)
    with XvfbSession() as session:
        process = start(arguments.charveil, work, session)
        try:
            if session.wait_for_window(is_main_window) is None:
                fail("no window named Main appeared")
            difference = wait_for_intro(session, process.pid, expected)
            if difference:
                fail(difference)
            print("intro frame matches: black with the intro at (312, 184)")

            lit = wait_for_cells(session)
            if lit is None:
                fail(f"fewer than 1000 lit pixels outside the intro {WAIT_SECONDS} s after the start: no picture cells")
            print(f"picture cells shown: {lit} lit pixels outside the intro")

            session.act_until(["xdotool", "key", "Escape"], lambda: process.poll() is not None)
            pressed = time.monotonic()
            status, errors = finish(process, WAIT_SECONDS)
            print(f"Escape ended the program in {time.monotonic() - pressed:.2f} s with status {status}")
            if status != 0:
                fail(f"status {status}; stderr: {errors}")
        finally:
            kill_if_running(process)


def case_fitted(arguments, work):
    make_show(arguments.tool, work)
    with XvfbSession(1280, 720) as session:
        process = start(arguments.charveil, work, session)
        try:
            if session.wait_for_window(is_main_window) is None:
                fail("no window named Main appeared")

            def whole_frame_shown():
                bounds = lit_bounds(session.screenshot())
                if bounds and (bounds[0] < 160 or bounds[1] >= 1120):
                    fail(f"lit columns {bounds[0]}..{bounds[1]} reach into the bands beside 160..1119")
                return bounds if spans(bounds, 160, 0, 960, 720) else None

            bounds = poll_until(whole_frame_shown, interval=0.3)
            if bounds is None:
                fail(f"the frame did not fill 160..1119 x 0..719 within {WAIT_SECONDS} s")
            print(f"the frame fills columns {bounds[0]}..{bounds[1]}, rows {bounds[2]}..{bounds[3]}")
            session.act_until(["xdotool", "key", "Escape"], lambda: process.poll() is not None)
            status, errors = finish(process, WAIT_SECONDS)
            if status != 0:
                fail(f"status {status}; stderr: {errors}")
        finally:
            kill_if_running(process)


def message_box(windows):
    """The nameless top-level window beside the show's named one; None until both are there."""
    if not any(w[1] == "Main" for w in windows):
        return None
    return next((w for w in windows if w[1] is None), None)


def case_no_pictures(arguments, work):
    make_show(arguments.tool, work, pictures=False)
    with XvfbSession() as session:
        process = start(arguments.charveil, work, session)
        try:
            # The box has no name. The show's window has none either for a moment after it is made, so the
            # box is the nameless window once the show's window carries its name.
            box = poll_until(lambda: message_box(session.windows()))
            if box is None:
                fail("no message box appeared")
            if not poll_until(lambda: "IsViewable" in session.run("xwininfo", "-id", box[0])):
                fail("the message box never became visible")
            if process.poll() is not None:
                fail("the program ended before the message box was dismissed")
            # Return goes to the box as it is at each try: a box window replaced while a busy machine drew it
            # would never answer the first one's id.
            deadline = time.monotonic() + WAIT_SECONDS
            while process.poll() is None and time.monotonic() < deadline:
                current = message_box(session.windows())
                if current is not None:
                    box = current
                    # A window that closed just now refuses it: a reason to look again, not a failure.
                    subprocess.run(["xdotool", "key", "--window", box[0], "Return"], env=session.env,
                                   capture_output=True)
                poll_until(lambda: process.poll() is not None, timeout=1.0)
            if process.poll() is None:
                fail(f"Return did not dismiss the box within {WAIT_SECONDS} s; windows: {session.windows()}")
            status, errors = finish(process, WAIT_SECONDS)
            if "Error loading immages" not in errors:
                fail(f"stderr does not carry the message: {errors!r}")
            if status != 0:
                fail(f"status {status}")
            print(f"message box {box[0]} ({box[2]}x{box[3]}) dismissed; status 0; stderr: {errors.strip()}")
        finally:
            kill_if_running(process)


def case_any_input(arguments, work):
    expected = make_show_and_intro(arguments, work)
    endings = {"a key": ["xdotool", "key", "space"], "a click": ["xdotool", "click", "1"],
               "a middle click": ["xdotool", "click", "2"],
               "a mouse move": ["xdotool", "mousemove_relative", "--", "100", "0"]}
    with XvfbSession() as session:
        for name, action in endings.items():
            process = start(arguments.charveil, work, session)
            try:
                difference = wait_for_intro(session, process.pid, expected)
                if difference:
                    fail(difference)
                # The pointer trembles on the desk: a few pixels and back end nothing, up to the picture cells.
                for step in (["3", "0"], ["0", "3"], ["-3", "-3"]):
                    session.run("xdotool", "mousemove_relative", "--", *step)
                if wait_for_cells(session) is None:
                    fail(f"no picture cells within {WAIT_SECONDS} s after the jitter")
                if process.poll() is not None:
                    fail(f"a jitter of 3 pixels ended the program: status {process.returncode}")
                if not session.act_until(action, lambda: process.poll() is not None):
                    fail(f"{name} did not end the program within {WAIT_SECONDS} s")
                status, errors = finish(process, WAIT_SECONDS)
                if status != 0:
                    fail(f"{name} ended it with status {status}; stderr: {errors}")
                print(f"{name} ({' '.join(action[1:])}) ended the program with status 0; the jitter did not")
            finally:
                kill_if_running(process)


def case_window_moved(arguments, work):
    expected = make_show_and_intro(arguments, work)
    with XvfbSession() as session:
        process = start(arguments.charveil, work, session)
        try:
            difference = wait_for_intro(session, process.pid, expected)
            if difference:
                fail(difference)
            window = session.wait_for_window(is_main_window)
            pointer = session.run("xdotool", "getmouselocation").split()[:2]

            def went_on(what, done):
                """Waits until done() or the program's end; fails on its end, or when done() never came."""
                if not poll_until(lambda: process.poll() is not None or done(), interval=0.3):
                    fail(f"{what} within {WAIT_SECONDS} s")
                if process.poll() is not None:
                    fail(f"moving the window under the still pointer ended the program: status {process.returncode}; "
                         f"stderr: {process.stderr.read()!r}")

            # The pointer rests at the screen's centre, (512, 384): at (600, 0) the window is beside it.
            for x, y in ((100, 60), (600, 0), (0, 0)):
                session.run("xdotool", "windowmove", window[0], str(x), str(y))
                went_on(f"the window did not move to ({x}, {y})",
                        lambda: any(w[0] == window[0] and w[4:] == (x, y) for w in session.windows()))
            if session.run("xdotool", "getmouselocation").split()[:2] != pointer:
                fail(f"the pointer moved from {pointer}")
            # Picture cells show that the program went on past the moves.
            went_on("no picture cells after the window moved", lambda: lit_outside_intro(session.screenshot()) >= 1000)
            print(f"the window moved by (100, 60), away from under the pointer at {' '.join(pointer)} and back, "
                  "and the program went on")
            if not session.act_until(["xdotool", "mousemove_relative", "--", "100", "0"],
                                     lambda: process.poll() is not None):
                fail(f"a mouse move after the window moved did not end the program within {WAIT_SECONDS} s")
            status, errors = finish(process, WAIT_SECONDS)
            if status != 0:
                fail(f"the mouse move ended it with status {status}; stderr: {errors}")
            print("a mouse move of 100 pixels then ended it with status 0")
        finally:
            kill_if_running(process)


def main():
    arguments = program_arguments(__doc__, ["show", "fitted", "no-pictures", "any-input", "window-moved"])
    with tempfile.TemporaryDirectory(prefix="charveil-e2e-") as work:
        {"show": case_show, "fitted": case_fitted, "no-pictures": case_no_pictures,
         "any-input": case_any_input, "window-moved": case_window_moved}[arguments.case](arguments, work)
    print("passed")


if __name__ == "__main__":
    main()
