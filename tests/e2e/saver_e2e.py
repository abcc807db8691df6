"""End-to-end tests of charveil as a saver, drawing into a window of the test's own on a private X server.

  window-id    --window-id (hex) on a 565 x 317 window: the whole frame fitted, letterboxed between
               black bands, nothing drawn into XSCREENSAVER_WINDOW, which the option wins over;
               destroying the window ends the saver with status 0
  no-shm       the same on a server without MIT-SHM (XPutImage); SIGINT ends it with status 0
  env-decimal  --root with XSCREENSAVER_WINDOW in decimal draws into that window, reading its data from
               the current folder, which holds the font; SIGHUP ends it
  no-font      a data folder without the font: the message on stderr, no other window, the window
               black, and status 0 on SIGTERM

Usage: saver_e2e.py CASE --charveil PATH --tool PATH
"""

import os
import signal
import subprocess
import sys
import tempfile

import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from show_data import make_show, program_arguments  # noqa: E402
from x_window import XWindow  # noqa: E402
from xvfb_session import WAIT_SECONDS, XvfbSession, kill_if_running, lit_bounds, poll_until, spans  # noqa: E402

WINDOW = (565, 317, 100, 50)  # width, height, x, y: the settings dialog's preview size
FITTED_X, FITTED_WIDTH = 71, 423  # 1024 x 768 fitted into 565 x 317


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


class Saver:
    """The program under test, its stderr in a file that can be read while it runs."""

    def __init__(self, arguments, work, session, options, environment=None):
        self.log_path = os.path.join(work, "saver.log")
        with open(self.log_path, "w") as log:
            self.process = subprocess.Popen([arguments.charveil, *options], cwd=work,
                                            env=dict(session.env, **(environment or {})),
                                            stdout=subprocess.DEVNULL, stderr=log)

    def log(self):
        with open(self.log_path) as log:
            return log.read()

    def wait_for_end(self, cause):
        if poll_until(lambda: self.process.poll() is not None) is None:
            fail(f"the saver did not end within {WAIT_SECONDS} s of {cause}")
        status = self.process.returncode
        last = self.log().strip().splitlines()[-1:] or [""]
        print(f"{cause}: status {status}, last line {last[0]!r}")
        if status != 0:
            fail(f"status {status} after {cause}; stderr: {self.log()!r}")
        return last[0]

    def kill(self):
        kill_if_running(self.process)


def window_pixels(session, window):
    shot = session.screenshot()
    inside = shot[window.y:window.y + window.height, window.x:window.x + window.width]
    outside = shot.copy()
    outside[window.y:window.y + window.height, window.x:window.x + window.width] = 0
    return inside, outside


def check_fitted(session, window):
    """Waits until the saver has drawn its whole frame fitted into the window, and checks the bands."""
    def whole_frame_lit():
        inside, outside = window_pixels(session, window)
        if numpy.any(outside != 0):
            fail(f"{numpy.count_nonzero(numpy.any(outside != 0, axis=-1))} pixels lit outside the saver's window")
        bounds = lit_bounds(inside)
        if bounds and (bounds[0] < FITTED_X or bounds[1] >= FITTED_X + FITTED_WIDTH):
            fail(f"lit columns {bounds[0]}..{bounds[1]} reach into the bands beside {FITTED_X}.."
                 f"{FITTED_X + FITTED_WIDTH - 1}")
        # Pictures fill the whole frame: once cells are shown, they reach every edge of the fitted frame.
        return bounds if spans(bounds, FITTED_X, 0, FITTED_WIDTH, window.height) else None

    span = poll_until(whole_frame_lit, interval=0.3)
    if span is None:
        fail(f"the whole frame was not shown within {WAIT_SECONDS} s")
    print(f"the frame fills columns {span[0]}..{span[1]}, rows {span[2]}..{span[3]} of the "
          f"{window.width}x{window.height} window; the bands beside it stay black")


def case_window_id(arguments, work, session):
    make_show(arguments.tool, os.path.join(work, "data"))
    with XWindow(session.display, *WINDOW) as window, XWindow(session.display, 64, 48, 900, 700) as other:
        # The option wins over the variable, which names another window here.
        saver = Saver(arguments, work, session, ["-window-id", hex(window.id).upper().replace("X", "x"),
                                                 "--dir", os.path.join(work, "data")],
                      {"XSCREENSAVER_WINDOW": hex(other.id)})
        try:
            # The other window lies outside the saver's: check_fitted finds it black.
            check_fitted(session, window)
            window.destroy()
            saver.wait_for_end("destroying the window")
        finally:
            saver.kill()


def run_and_signal(arguments, work, session, options, environment, window, signal_number):
    saver = Saver(arguments, work, session, options, environment)
    try:
        check_fitted(session, window)
        saver.process.send_signal(signal_number)
        saver.wait_for_end(signal.Signals(signal_number).name)
        if saver.log().strip():
            fail(f"a normal stop wrote to stderr: {saver.log()!r}")
    finally:
        saver.kill()


def case_no_shm(arguments, work, session):
    make_show(arguments.tool, os.path.join(work, "data"))
    with XWindow(session.display, *WINDOW) as window:
        run_and_signal(arguments, work, session, ["--window-id", str(window.id), "--dir", os.path.join(work, "data")],
                       None, window, signal.SIGINT)


def case_env_decimal(arguments, work, session):
    make_show(arguments.tool, os.path.join(work, "data"))
    with XWindow(session.display, *WINDOW) as window:
        run_and_signal(arguments, os.path.join(work, "data"), session, ["-root"],
                       {"XSCREENSAVER_WINDOW": str(window.id)}, window, signal.SIGHUP)


def case_no_font(arguments, work, session):
    data = os.path.join(work, "data")
    make_show(arguments.tool, data)
    os.remove(os.path.join(data, "f001.fnt"))
    with XWindow(session.display, *WINDOW) as window:
        before = {w[0] for w in session.windows()}
        saver = Saver(arguments, work, session, ["--window-id", hex(window.id), "--dir", data])
        try:
            if poll_until(lambda: "Font loading error" in saver.log()) is None:
                fail(f"no font error on stderr within {WAIT_SECONDS} s: {saver.log()!r}")
            if saver.process.poll() is not None:
                fail(f"the saver ended on its own (status {saver.process.returncode}) instead of keeping its window")
            inside, outside = window_pixels(session, window)
            if numpy.any(inside != 0) or numpy.any(outside != 0):
                fail("the screen is not all black after the error")
            extra = {w[0] for w in session.windows()} - before
            if extra:
                fail(f"new windows appeared (a message box?): {sorted(extra)}")
            print("font error on stderr; no box; the window stays black")
            saver.process.send_signal(signal.SIGTERM)
            saver.wait_for_end("SIGTERM")
        finally:
            saver.kill()


CASES = {
    "window-id": (case_window_id, ()),
    "no-shm": (case_no_shm, ("-extension", "MIT-SHM")),
    "env-decimal": (case_env_decimal, ()),
    "no-font": (case_no_font, ()),
}


def main():
    arguments = program_arguments(__doc__, CASES)
    run, server_arguments = CASES[arguments.case]
    with tempfile.TemporaryDirectory(prefix="charveil-saver-") as work, \
            XvfbSession(extra_arguments=server_arguments) as session:
        run(arguments, work, session)
    print("passed")


if __name__ == "__main__":
    main()
