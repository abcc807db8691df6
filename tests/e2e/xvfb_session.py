"""A private X server for one test or benchmark, and what is needed to look at it.

The server (Xvfb here, Xorg in xorg_session.py) is started with -displayfd (it
picks a free display and reports it) and stopped by its own process id.
Screenshots come from `xwd -root`, parsed here; windows are listed with
`xwininfo -root -children`.
"""

import os
import re
import signal
import subprocess
import time

import numpy


# How long a test waits for a window, a picture or a process before it gives up: a loaded machine
# (two cores shared with other builds) can be many times slower than an idle one.
WAIT_SECONDS = 60


def poll_until(predicate, timeout=WAIT_SECONDS, interval=0.05):
    """Calls predicate() until it gives something true; that value, or None when the time is up."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value or None
        time.sleep(interval)


def kill_if_running(process):
    """Ends a program under test that a failed check left running, by its own process id."""
    if process.poll() is None:
        process.kill()
        process.wait()


class ServerDidNotStart(RuntimeError):
    """The X server ended, or closed its -displayfd, before it reported a display."""


class XSession:
    """An X server started by `command` (followed by -displayfd), and how a test looks at it and acts on it."""

    def __init__(self, command, stderr=subprocess.DEVNULL):
        read_end, write_end = os.pipe()
        try:
            self.process = subprocess.Popen([*command, "-displayfd", str(write_end)], pass_fds=[write_end],
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr)
        except OSError:
            os.close(read_end)
            raise
        finally:
            os.close(write_end)
        with os.fdopen(read_end) as reader:
            number = reader.readline().strip()
        if not number:
            self.stop()
            raise ServerDidNotStart(f"{command[0]} did not report a display")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def run(self, *command):
        return subprocess.run(list(command), env=self.env, check=True, capture_output=True, text=True).stdout

    def act_until(self, command, done, timeout=WAIT_SECONDS, interval=1.0):
        """Repeats an action on a window (an xdotool key, click or close) until done() gives true; False when
        the time is up first. A window that is not taking input yet, or that has just closed, refuses the
        action: before the deadline that is a reason to try again, not a failure."""
        deadline = time.monotonic() + timeout
        while not done():
            if time.monotonic() > deadline:
                return False
            subprocess.run(list(command), env=self.env, capture_output=True)
            poll_until(done, timeout=interval)
        return True

    def windows(self):
        """Top-level windows as (id, name or None, width, height, x, y)."""
        found = []
        pattern = re.compile(r'^\s+(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\)).*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)')
        for line in self.run("xwininfo", "-root", "-children").splitlines():
            match = pattern.match(line)
            if match:
                found.append((match.group(1), match.group(2), int(match.group(3)), int(match.group(4)),
                              int(match.group(5)), int(match.group(6))))
        return found

    def wait_for_window(self, predicate, timeout=WAIT_SECONDS):
        return poll_until(lambda: next((w for w in self.windows() if predicate(w)), None), timeout)

    def screenshot(self, freezing=None):
        """The whole screen as a height x width x 3 array of R, G, B. With `freezing`, that process is
        stopped while the screen is read, so that a screenshot slowed by a busy machine still shows
        the moment it was asked for."""
        # xwd fails now and then while the screen changes its size under it (a display mode change);
        # it is asked again until the deadline.
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            if freezing is not None:
                os.kill(freezing, signal.SIGSTOP)
            try:
                result = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True)
            finally:
                if freezing is not None:
                    os.kill(freezing, signal.SIGCONT)
            if result.returncode == 0:
                return parse_xwd(result.stdout)
            if time.monotonic() > deadline:
                raise RuntimeError(f"xwd failed for {WAIT_SECONDS} s: {result.stderr.decode(errors='replace')}")
            time.sleep(0.1)


class XvfbSession(XSession):
    # -noreset: by default the server resets whenever its last client leaves, and a program connecting
    # during that reset is refused ("unable to open display"). A test's own short-lived clients (xwd,
    # xwininfo) come and go all the time, so without it a program started beside them fails now and then.
    # A server shared by a series of cases (the Wine suite's) keeps its reset: it is what gives each case
    # the screen as it was at the start, whatever mode the case before left.
    def __init__(self, width=1024, height=768, depth=24, extra_arguments=(), reset_when_idle=False):
        super().__init__(["Xvfb", "-screen", "0", f"{width}x{height}x{depth}", "-nolisten", "tcp",
                          *([] if reset_when_idle else ["-noreset"]), *extra_arguments])


def lit_bounds(pixels):
    """The first and last lit column and row (left, right, top, bottom) of an image; None when all black."""
    columns = numpy.flatnonzero(numpy.any(pixels != 0, axis=(0, 2)))
    rows = numpy.flatnonzero(numpy.any(pixels != 0, axis=(1, 2)))
    if not len(columns):
        return None
    return int(columns[0]), int(columns[-1]), int(rows[0]), int(rows[-1])


def spans(bounds, left, top, width, height, margin=8):
    """Whether lit bounds stay inside the rectangle and reach within `margin` of each of its edges."""
    if bounds is None:
        return False
    return (left <= bounds[0] <= left + margin and left + width - 1 - margin <= bounds[1] <= left + width - 1
            and top <= bounds[2] <= top + margin and top + height - 1 - margin <= bounds[3] <= top + height - 1)


def parse_xwd(data):
    fields = numpy.frombuffer(data[:100], dtype=">u4")
    header_size, version, pixmap_format = int(fields[0]), int(fields[1]), int(fields[2])
    width, height = int(fields[4]), int(fields[5])
    byte_order, bits_per_pixel, bytes_per_line = int(fields[7]), int(fields[11]), int(fields[12])
    red_mask, green_mask, blue_mask = int(fields[14]), int(fields[15]), int(fields[16])
    colours = int(fields[19])
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (16, 24, 32):
        raise ValueError(f"unexpected XWD: version {version}, format {pixmap_format}, {bits_per_pixel} bits")
    start = header_size + colours * 12
    size = bits_per_pixel // 8
    rows = numpy.frombuffer(data[start:start + height * bytes_per_line], dtype=numpy.uint8)
    rows = rows.reshape(height, bytes_per_line)[:, :width * size].reshape(height, width, size).astype(numpy.uint32)
    order = range(size) if byte_order == 0 else reversed(range(size))
    pixels = sum(rows[:, :, i] << (8 * k) for k, i in enumerate(order))
    channels = []
    for mask in (red_mask, green_mask, blue_mask):
        shift = (mask & -mask).bit_length() - 1
        top = mask >> shift  # channels of fewer than 8 bits (16-bit screens) are scaled to 0..255
        channels.append(((pixels & mask) >> shift) * 255 // top if top else (pixels & 0))
    channels = [channel.astype(numpy.uint8) for channel in channels]
    return numpy.stack(channels, axis=-1)
