"""End-to-end tests of the display mode the full-screen program takes and gives back, on a private Xorg
(dummy video driver) whose display has the modes 1920 x 1080, where it starts, and 1024 x 768.

  escape   --screen 1024x768: the mode (xrandr) is 1920 x 1080 before, 1024 x 768 while the show runs,
           with the headless show's 1024 x 768 intro frame (charveil-tool run --screen) on the whole
           display and nothing on stderr, and 1920 x 1080 again after Escape ends it
  sigterm  the same, ended by SIGTERM
  desktop  without --screen: the mode stays 1920 x 1080 before, during and after, and the intro frame
           is the headless show's for 1920 x 1080

Exits 77 (skipped) where Xorg cannot start here (not installed, or not allowed to).

Usage: mode_switch_e2e.py CASE --charveil PATH --tool PATH
"""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from display_e2e import (display_mode, end_with_escape, fail, headless_intro, own_size_show, start,  # noqa: E402
                         wait_for_end, wait_for_frame)
from show_data import make_show, run_case  # noqa: E402
from xorg_session import XorgSession  # noqa: E402
from xvfb_session import WAIT_SECONDS, ServerDidNotStart, kill_if_running, poll_until  # noqa: E402

DESKTOP = "1920 x 1080"
TAKEN = "1024 x 768"


def xorg_or_skip(work):
    """Xorg with its configuration and log in a folder of `work`, beside (not in) the show's data."""
    folder = os.path.join(work, "xorg")
    os.makedirs(folder, exist_ok=True)
    try:
        return XorgSession(folder)
    except ServerDidNotStart as reason:
        print(f"SKIP: {reason}")
        sys.exit(77)


def wait_for_mode(session, mode, when):
    if poll_until(lambda: display_mode(session) == mode) is None:
        fail(f"the display's mode is {display_mode(session)}, not {mode}, {when} ({WAIT_SECONDS} s)")


def switched_show(arguments, work, end):
    """The show with --screen 1024x768, ended by end(session, process), which gives its stderr."""
    make_show(arguments.tool, work)
    expected = headless_intro(arguments.tool, work, 1024, 768)
    with xorg_or_skip(work) as session:
        before = display_mode(session)
        if before != DESKTOP:
            fail(f"Xorg started in {before}, not {DESKTOP}")
        process = start(arguments, work, session, "--screen", "1024x768")
        try:
            if session.wait_for_window(lambda window: window[1] == "Main") is None:
                fail("no window named Main appeared")
            wait_for_mode(session, TAKEN, "while the show runs")
            difference = wait_for_frame(session, process.pid, expected)
            if difference:
                fail(f"the intro frame in {TAKEN} is not the headless show's: {difference}")
            print(f"the mode was {before} before the show and {TAKEN} while it ran, "
                  "showing the headless show's intro frame")
            errors = end(session, process)
        finally:
            kill_if_running(process)
        if errors:
            fail(f"stderr is not empty with the display's own {TAKEN} mode: {errors!r}")
        wait_for_mode(session, DESKTOP, "after the show ended")
    print(f"the mode was {DESKTOP} again after the show ended")


def end_with_sigterm(session, process):
    process.send_signal(signal.SIGTERM)
    return wait_for_end(process, "SIGTERM")


def case_escape(arguments, work):
    switched_show(arguments, work, end_with_escape)


def case_sigterm(arguments, work):
    switched_show(arguments, work, end_with_sigterm)


def case_desktop(arguments, work):
    own_size_show(arguments, work, 1920, 1080, 1, server=lambda width, height: xorg_or_skip(work))


def main():
    run_case(__doc__, {"escape": case_escape, "sigterm": case_sigterm, "desktop": case_desktop})


if __name__ == "__main__":
    main()
