"""End-to-end tests of what must never hang, die or stay silent, on a private X server.

  bad-files     the full-screen program on a folder whose only pictures are a FIFO, an empty file and a
                folder: each named on stderr with its reason, then the "Image loading error" box;
                SIGTERM, SIGINT and SIGHUP while the box is up each end it with status 0, no process left
  box-signals   the same for the "Font loading error" box (a folder without f001.fnt)
  early-signal  SIGTERM in the first milliseconds after start: status 0, never the default action
  no-display    without DISPLAY: the reason on stderr, one line and nothing else, and status 1
  window-ids    a malformed XSCREENSAVER_WINDOW is named in a warning; --window-id beyond 29 bits is
                refused with status 1; a normal stop writes nothing
  resize-burst  2,000 resizes sent without waiting: the frame ends fitted to the last size, and the saver
                stops on SIGTERM
  huge-window   a 16000 x 16000 window on a 1024 x 768 screen: one line on stderr, memory bounded by the
                screen, the frame drawn where it can be seen
  depth16       a 16-bit TrueColor screen: the saver draws the frame in colour
  depth8        an 8-bit screen: one line saying why nothing is drawn, whatever the resizes

Usage: robustness_e2e.py CASE --charveil PATH --tool PATH
"""

import contextlib
import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import time

import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from show_data import make_show, program_arguments  # noqa: E402
from x_window import XWindow, _xlib  # noqa: E402
from xvfb_session import WAIT_SECONDS, XvfbSession, kill_if_running, lit_bounds, poll_until  # noqa: E402

_xlib.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
_xlib.XFlush.argtypes = [ctypes.c_void_p]


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


class Program:
    """charveil in a session of its own, so that every process it leaves can be found; stderr in a file."""

    def __init__(self, arguments, work, env, options, name="charveil"):
        self.log_path = os.path.join(work, name + ".log")
        with open(self.log_path, "w") as log:
            self.process = subprocess.Popen([arguments.charveil, *options], cwd=work, env=env,
                                            stdout=subprocess.DEVNULL, stderr=log, start_new_session=True)

    def log(self):
        with open(self.log_path) as log:
            return log.read()

    def wait_for_log(self, text):
        if poll_until(lambda: text in self.log()) is None:
            fail(f"{text!r} not on stderr within {WAIT_SECONDS} s: {self.log()!r}")

    def wait_for_end(self, cause, status=0):
        if poll_until(lambda: self.process.poll() is not None) is None:
            fail(f"no end within {WAIT_SECONDS} s of {cause}")
        if self.process.returncode != status:
            fail(f"status {self.process.returncode} (not {status}) after {cause}; stderr: {self.log()!r}")

    def left_behind(self):
        """Processes still in the program's session (a message box's, say)."""
        left = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as stat:
                        fields = stat.read().rsplit(")", 1)[1].split()
                except OSError:
                    continue
                if int(fields[3]) == self.process.pid:  # the session id
                    left.append(int(entry))
        return left

    def kill(self):
        for pid in self.left_behind():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        kill_if_running(self.process)


def check_signals_end_box(arguments, work, session, data, lines):
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        before = {w[0] for w in session.windows()}
        program = Program(arguments, work, session.env, ["--dir", data])
        try:
            for line in lines:
                program.wait_for_log(line)
            if poll_until(lambda: {w[0] for w in session.windows()} - before) is None:
                fail("no message box appeared")
            program.process.send_signal(number)
            program.wait_for_end(f"{number.name} while the box is up")
            left = poll_until(lambda: not program.left_behind())
            if left is None:
                fail(f"processes left behind after {number.name}: {program.left_behind()}")
            print(f"{number.name} with the box up: status 0, nothing left behind")
        finally:
            program.kill()


def case_bad_files(arguments, work, session):
    data = os.path.join(work, "data")
    make_show(arguments.tool, data, pictures=False)
    os.mkfifo(os.path.join(data, "z.asc"))
    open(os.path.join(data, "e.asc"), "w").close()
    os.mkdir(os.path.join(data, "d.asc"))
    check_signals_end_box(arguments, work, session, data, [
        f"charveil: {data}/z.asc: not a regular file; skipped",
        f"charveil: {data}/e.asc: empty file; skipped",
        f"charveil: {data}/d.asc: not a regular file; skipped",
        f"charveil: no picture in {data} can be loaded", "Image loading error"])


def case_box_signals(arguments, work, session):
    data = os.path.join(work, "data")
    make_show(arguments.tool, data)
    os.remove(os.path.join(data, "f001.fnt"))
    check_signals_end_box(arguments, work, session, data,
                          [f"charveil: {data}/f001.fnt: No such file or directory", "Font loading error"])


def case_early_signal(arguments, work, session):
    data = os.path.join(work, "data")
    make_show(arguments.tool, data)
    # The delay is what is tested: a signal at start-up, from the first moment the program can catch one
    # (before its first static initialiser is done; only the dynamic loader comes earlier) to 5 ms later,
    # in the full-screen program and in the saver.
    for options in (["--dir", data], ["--root", "--dir", data]):
        for delay in (0, 0.0005, 0.001, 0.002, 0.003, 0.005) * 2:
            program = Program(arguments, work, session.env, options)
            try:
                if poll_until(lambda: catches_sigterm(program.process.pid), interval=0.0001) is None:
                    fail(f"SIGTERM is never caught: {program.log()!r}")
                if delay:
                    time.sleep(delay)
                program.process.send_signal(signal.SIGTERM)
                program.wait_for_end(f"SIGTERM {delay * 1000:g} ms after the start of {options}")
            finally:
                program.kill()
    print("SIGTERM from 0 to 5 ms after the handlers are in place: status 0 every time")


def catches_sigterm(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("SigCgt:"):
                return int(line.split()[1], 16) & (1 << (signal.SIGTERM - 1)) != 0
    return False


def case_no_display(arguments, work, session):
    env = {k: v for k, v in session.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    for options in ([], ["--root"]):
        program = Program(arguments, work, env, options)
        try:
            program.wait_for_end(f"a start without a display ({options})", status=1)
            if "display" not in program.log():
                fail(f"stderr does not say why: {program.log()!r}")
            if len(program.log().strip().splitlines()) != 1:
                fail(f"more than the one line on stderr: {program.log()!r}")
        finally:
            program.kill()
    print("no display: status 1 with the reason, in one line")


def case_window_ids(arguments, work, session):
    data = os.path.join(work, "data")
    make_show(arguments.tool, data)
    refused = subprocess.run([arguments.charveil, "--window-id", "0x100200001"], env=session.env,
                             capture_output=True, text=True, timeout=WAIT_SECONDS)
    if refused.returncode != 1 or '"0x100200001" is not a window id' not in refused.stderr:
        fail(f"--window-id 0x100200001: status {refused.returncode}, stderr {refused.stderr!r}")
    for value in ("garbage", "", "-1"):
        program = Program(arguments, work, dict(session.env, XSCREENSAVER_WINDOW=value), ["--root", "--dir", data])
        try:
            program.wait_for_log(f'XSCREENSAVER_WINDOW "{value}" is not a window id')
            program.process.send_signal(signal.SIGTERM)
            program.wait_for_end("SIGTERM")
            lines = program.log().strip().splitlines()
            if len(lines) != 1:
                fail(f"more than the warning on stderr: {lines!r}")
        finally:
            program.kill()
    print("malformed XSCREENSAVER_WINDOW warned; a 33-bit id refused; SIGTERM writes nothing")


def frame_columns(session, window_width, window_height):
    shot = session.screenshot()[:window_height, :window_width]
    return lit_bounds(shot)


@contextlib.contextmanager
def saver_in_window(arguments, work, session, width, height):
    """A show folder and the saver drawing into a width x height window at the screen's corner."""
    data = os.path.join(work, "data")
    make_show(arguments.tool, data)
    with XWindow(session.display, width, height) as window:
        program = Program(arguments, work, session.env, ["--window-id", hex(window.id), "--dir", data])
        try:
            yield window, program
            program.process.send_signal(signal.SIGTERM)
            program.wait_for_end("SIGTERM")
        finally:
            program.kill()


def case_resize_burst(arguments, work, session):
    with saver_in_window(arguments, work, session, 300, 200) as (window, program):
        if poll_until(lambda: frame_columns(session, 300, 200)) is None:
            fail("nothing drawn before the burst")
        for i in range(2000):
            _xlib.XResizeWindow(window.connection, window.id, 200 + i % 400, 150 + i % 300)
        _xlib.XResizeWindow(window.connection, window.id, 800, 300)
        _xlib.XFlush(window.connection)

        # 1024 x 768 fitted into 800 x 300: 400 wide, from column 200.
        def fitted():
            bounds = frame_columns(session, 1024, 768)
            return bounds if bounds and bounds[0] >= 200 and bounds[1] <= 599 and bounds[3] >= 250 else None
        if poll_until(fitted, interval=0.3) is None:
            fail(f"the frame is not fitted to the last size: {frame_columns(session, 1024, 768)}")
    if program.log().strip():
        fail(f"stderr is not empty after a normal stop: {program.log()!r}")
    print("after 2,000 resizes the frame fits the last size; SIGTERM ends it quietly")


def shared_memory_bytes(pid):
    total = 0
    with open("/proc/sysvipc/shm") as table:
        next(table)
        for line in table:
            fields = line.split()
            if int(fields[4]) == pid or int(fields[5]) == pid:  # creator or last user
                total += int(fields[3])
    return total


def case_huge_window(arguments, work, session):
    with saver_in_window(arguments, work, session, 16000, 16000) as (_, program):
        program.wait_for_log("is larger than the screen (1024x768); drawing into 1024x768 of it")
        if poll_until(lambda: frame_columns(session, 1024, 768)) is None:
            fail("nothing drawn where the window can be seen")
        used = shared_memory_bytes(program.process.pid)
        if used > 1024 * 768 * 4:
            fail(f"{used} bytes of shared memory for a screen of 1024 x 768")
    if program.log().count("larger than the screen") != 1:
        fail(f"the bound is not said exactly once: {program.log()!r}")
    print("a 16000 x 16000 window: an image of the screen's size, said once")


def case_depth16(arguments, work, session):
    with saver_in_window(arguments, work, session, 400, 300) as (_, program):
        def coloured():
            shot = session.screenshot()[:300, :400].astype(int)
            # Cells of the pictures have colour: channels that differ, not only grey.
            return numpy.count_nonzero(numpy.ptp(shot, axis=-1) > 40) > 100
        if poll_until(coloured, interval=0.3) is None:
            fail(f"no colour drawn on the 16-bit screen; stderr {program.log()!r}")
    print("a 16-bit TrueColor screen shows the pictures in colour")


def case_depth8(arguments, work, session):
    with saver_in_window(arguments, work, session, 400, 300) as (window, program):
        program.wait_for_log("nothing is drawn")
        for size in ((300, 200), (500, 400), (350, 250)):
            _xlib.XResizeWindow(window.connection, window.id, *size)
            _xlib.XSync(window.connection, 0)
    if program.log().count("nothing is drawn") != 1:
        fail(f"the reason is not said exactly once: {program.log()!r}")
    print("an 8-bit screen: why nothing is drawn, said once")


CASES = {
    "bad-files": (case_bad_files, 24),
    "box-signals": (case_box_signals, 24),
    "early-signal": (case_early_signal, 24),
    "no-display": (case_no_display, 24),
    "window-ids": (case_window_ids, 24),
    "resize-burst": (case_resize_burst, 24),
    "huge-window": (case_huge_window, 24),
    "depth16": (case_depth16, 16),
    "depth8": (case_depth8, 8),
}


def main():
    arguments = program_arguments(__doc__, CASES)
    run, depth = CASES[arguments.case]
    with tempfile.TemporaryDirectory(prefix="charveil-robust-") as work, XvfbSession(depth=depth) as session:
        run(arguments, work, session)
    print("passed")


if __name__ == "__main__":
    main()
