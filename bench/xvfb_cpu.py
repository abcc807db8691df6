"""What a program on a private Xvfb costs: its CPU and the X server's, and its wake-ups.

CPU comes from /proc/PID/stat (user + system time). A program's CPU includes
the processes it starts, running or already reaped, so a screensaver that
runs a helper (a text source, say) is charged for it. Wake-ups are the
voluntary context switches of every thread of the program and of the
processes it runs (/proc/PID/task/*/status), read every tenth of a second:
their average rate, and the rate of the quietest second.
"""

import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from xvfb_session import XvfbSession  # noqa: E402

TICKS = re.compile(r"(\d+) ticks in (\d+) ms \(([\d.]+) per second\)")


def _stat(pid):
    """(parent pid, own CPU ticks, reaped children's CPU ticks), or None once the process is gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError):
        return None
    return int(fields[1]), int(fields[11]) + int(fields[12]), int(fields[13]) + int(fields[14])


def _all_stats():
    """_stat of every process there is, by pid."""
    stats = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = _stat(int(entry))
            if stat is not None:
                stats[int(entry)] = stat
    return stats


def cpu_seconds(pid):
    """CPU seconds of a process and of every process it started."""
    stats = _all_stats()
    total = 0
    pending = [pid]
    while pending:
        current = pending.pop()
        if current not in stats:
            continue
        _, own, reaped = stats[current]
        total += own + reaped
        pending.extend(child for child, (parent, _, _) in stats.items() if parent == current)
    return total / os.sysconf("SC_CLK_TCK")


def _tree(pid):
    """pid and the pids of every process it started that is still running."""
    parents = {child: stat[0] for child, stat in _all_stats().items()}
    found = [pid]
    pending = [pid]
    while pending:
        current = pending.pop()
        children = [child for child, parent in parents.items() if parent == current]
        found.extend(children)
        pending.extend(children)
    return found


def wake_ups(pid):
    """Voluntary context switches so far of every thread of a process and of the processes it runs."""
    total = 0
    for process in _tree(pid):
        try:
            tasks = os.listdir(f"/proc/{process}/task")
        except (FileNotFoundError, ProcessLookupError):
            continue
        for task in tasks:
            try:
                with open(f"/proc/{process}/task/{task}/status") as status:
                    for line in status:
                        if line.startswith("voluntary_ctxt_switches:"):
                            total += int(line.split()[1])
            except (FileNotFoundError, ProcessLookupError):
                pass
    return total


class Measurement:
    def __init__(self, wall, program, server, errors, samples=(), peak_kib=0):
        self.wall = wall
        self.peak_kib = peak_kib  # the program's peak resident memory (VmHWM), its own process only
        self.program_percent = 100 * program / wall
        self.server_percent = 100 * server / wall
        self.errors = errors
        # (seconds since the start, wake-ups so far)
        self.samples = list(samples)

    @property
    def wake_rate(self):
        """Wake-ups per second over the whole measurement."""
        if len(self.samples) < 2:
            return 0.0
        (t0, w0), (t1, w1) = self.samples[0], self.samples[-1]
        return (w1 - w0) / (t1 - t0)

    @property
    def quietest_wake_rate(self):
        """Wake-ups in the quietest second of the measurement (the pause after a picture, for charveil)."""
        rates = []
        for i, (start, wakes) in enumerate(self.samples):
            for end, later in self.samples[i + 1:]:
                if end - start >= 1.0:
                    rates.append((later - wakes) / (end - start))
                    break
        return min(rates) if rates else 0.0

    @property
    def total_percent(self):
        return self.program_percent + self.server_percent

    def tick_rate(self):
        """(ticks, milliseconds, ticks per second) from charveil's report at exit, or None."""
        match = TICKS.search(self.errors)
        return (int(match.group(1)), int(match.group(2)), float(match.group(3))) if match else None


def peak_resident_kib(pid):
    """The peak resident memory of a process in KiB (VmHWM), 0 when it cannot be read."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def measure(command, seconds, settle, cwd=None, env=None, ready=None, size=(1024, 768)):
    """Runs `command` on a fresh Xvfb of `size` x 24 and measures it for `seconds`.

    The clock starts `settle` seconds after start-up: after `ready(session)`
    has returned (it waits for the program's window, say), or after the start
    when there is no such check. The program is then ended with SIGTERM.
    """
    with XvfbSession(*size) as session, tempfile.TemporaryFile(mode="w+") as errors:
        process = subprocess.Popen(command, cwd=cwd, env=dict(session.env, **(env or {})),
                                   stdout=subprocess.DEVNULL, stderr=errors)
        try:
            if ready is not None:
                ready(session)
            time.sleep(settle)
            if process.poll() is not None:
                raise RuntimeError(f"{command[0]} ended during start-up")
            start = time.monotonic()
            program_start = cpu_seconds(process.pid)
            server_start = cpu_seconds(session.process.pid)
            samples = [(0.0, wake_ups(process.pid))]
            while time.monotonic() - start < seconds:
                time.sleep(min(0.1, max(seconds - (time.monotonic() - start), 0)))
                samples.append((time.monotonic() - start, wake_ups(process.pid)))
            program = cpu_seconds(process.pid) - program_start
            server = cpu_seconds(session.process.pid) - server_start
            wall = time.monotonic() - start
            peak_kib = peak_resident_kib(process.pid)
            process.terminate()
            process.wait(timeout=60)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        errors.seek(0)
        return Measurement(wall, program, server, errors.read(), samples, peak_kib)


def wait_for_window(name, timeout=60):
    """A ready check: the top-level window `name` has appeared."""
    def ready(session):
        if session.wait_for_window(lambda window: window[1] == name, timeout) is None:
            raise RuntimeError(f"no window named {name} within {timeout} s")
    return ready
