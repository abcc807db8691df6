#!/usr/bin/env python3
"""Runs charveil under Xvfb and reports what it costs.

Prints the CPU use of the program and of the X server over the run (in % of
one core) and the ticks per second the program reached (from the count it
prints at exit when CHARVEIL_REPORT_TICKS is set).

Usage: run-under-xvfb.py --charveil PATH --tool PATH [--seconds 30] [--dir DIR]
Without --dir the show is made afresh with charveil-tool, as the end-to-end
tests make it.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from show_data import make_show  # noqa: E402
from xvfb_session import XvfbSession  # noqa: E402


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def measure(charveil, directory, seconds):
    with XvfbSession() as session:
        env = dict(session.env, CHARVEIL_REPORT_TICKS="1")
        process = subprocess.Popen([charveil], cwd=directory, env=env, stderr=subprocess.PIPE, text=True)
        try:
            if session.wait_for_window(lambda w: w[1] == "Main") is None:
                raise RuntimeError("charveil showed no window")
            start = time.monotonic()
            program_start = cpu_seconds(process.pid)
            server_start = cpu_seconds(session.process.pid)
            time.sleep(seconds)
            wall = time.monotonic() - start
            program = cpu_seconds(process.pid) - program_start
            server = cpu_seconds(session.process.pid) - server_start
            session.run("xdotool", "key", "Escape")
            _, errors = process.communicate(timeout=10)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
    match = re.search(r"(\d+) ticks in (\d+) ms \(([\d.]+) per second\)", errors)
    print(f"run: {wall:.1f} s under Xvfb 1024x768x24")
    print(f"charveil CPU: {100 * program / wall:.1f} % of one core")
    print(f"Xvfb CPU:     {100 * server / wall:.1f} % of one core")
    if match:
        ticks = int(match.group(1))
        print(f"ticks: {ticks} in {match.group(2)} ms = {match.group(3)} per second "
              f"({1000 * program / max(ticks, 1):.2f} ms of program CPU per tick)")
    else:
        print(f"no tick count reported; stderr: {errors.strip()}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--charveil", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--dir", help="show directory to run in (default: one made afresh)")
    arguments = parser.parse_args()
    charveil = os.path.abspath(arguments.charveil)
    if arguments.dir:
        measure(charveil, arguments.dir, arguments.seconds)
        return
    with tempfile.TemporaryDirectory(prefix="charveil-bench-") as work:
        make_show(os.path.abspath(arguments.tool), work)
        measure(charveil, work, arguments.seconds)


if __name__ == "__main__":
    main()
