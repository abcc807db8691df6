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
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from show_data import make_show  # noqa: E402
from xvfb_cpu import measure as measure_on_xvfb, wait_for_window  # noqa: E402


def measure(charveil, directory, seconds):
    result = measure_on_xvfb([charveil], seconds, settle=0, cwd=directory, env={"CHARVEIL_REPORT_TICKS": "1"},
                             ready=wait_for_window("Main"))
    print(f"run: {result.wall:.1f} s under Xvfb 1024x768x24")
    print(f"charveil CPU: {result.program_percent:.1f} % of one core")
    print(f"Xvfb CPU:     {result.server_percent:.1f} % of one core")
    rate = result.tick_rate()
    if rate:
        ticks, milliseconds, per_second = rate
        print(f"ticks: {ticks} in {milliseconds} ms = {per_second} per second "
              f"({10 * result.program_percent * result.wall / max(ticks, 1):.2f} ms of program CPU per tick)")
    else:
        print(f"no tick count reported; stderr: {result.errors.strip()}")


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
