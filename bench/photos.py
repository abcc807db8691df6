#!/usr/bin/env python3
"""What the photo side of charveil costs, on a private X server.

Makes a folder of photos (COUNT JPEGs of WIDTH x HEIGHT with EXIF orientation tags and some PNGs, in
nested folders), then measures:
  - start to first photo ready, cold cache: from starting `charveil --photos` to the first converted
    picture in the cache (the intro lasts 2.56 s), on one core (taskset);
  - conversions per second over the rest of the run;
  - the peak resident memory (VmHWM) of the show with photos and of the bundled show, after the same run;
  - the search of a folder of SCAN_FILES files (the scan benchmark in charveil_bench, when it is given).

Usage: photos.py --charveil PATH --tool PATH [--count 100] [--size 6000x4000] [--seconds 40] [--bench PATH]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from photo_data import memory_kib  # noqa: E402
from show_data import make_show  # noqa: E402
from xvfb_session import XvfbSession, kill_if_running, poll_until  # noqa: E402


def make_photos(folder, count, width, height):
    base = Image.new("RGB", (width, height), (40, 90, 160))
    draw = ImageDraw.Draw(base)
    for index in range(0, width, max(width // 24, 1)):
        draw.line((index, 0, width - index, height), fill=(220, 180 - index % 120, 40), width=max(width // 200, 1))
    exif = Image.Exif()
    for index in range(count):
        sub = os.path.join(folder, f"{index % 10:02d}", f"{index % 7:02d}")
        os.makedirs(sub, exist_ok=True)
        if index % 10 == 9:
            base.resize((width // 4, height // 4)).save(os.path.join(sub, f"photo{index:04d}.png"), compress_level=1)
        else:
            exif[0x0112] = (1, 6, 8, 3)[index % 4]
            base.save(os.path.join(sub, f"photo{index:04d}.jpg"), quality=85, exif=exif.tobytes())


def run_show(session, command, cache, seconds, watch_cache):
    environment = dict(session.env, XDG_CACHE_HOME=cache)
    started = time.monotonic()
    process = subprocess.Popen(["taskset", "-c", "0", *command], env=environment, stderr=subprocess.DEVNULL)
    first = None
    try:
        folder = os.path.join(cache, "charveil")

        def converted():
            return [name for name in os.listdir(folder) if name.endswith(".asc")] if os.path.isdir(folder) else []

        if watch_cache:
            if poll_until(converted, timeout=seconds, interval=0.01):
                first = time.monotonic() - started
        while time.monotonic() - started < seconds:
            time.sleep(0.2)
        peak = memory_kib(process.pid, "VmHWM")
        count = len(converted()) if watch_cache else 0
    finally:
        process.terminate()
        kill_if_running(process)
    return first, count, peak


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--charveil", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--size", default="6000x4000")
    parser.add_argument("--seconds", type=float, default=40)
    parser.add_argument("--bench", help="charveil_bench, for the folder search figures")
    arguments = parser.parse_args()
    width, height = (int(side) for side in arguments.size.split("x"))
    with tempfile.TemporaryDirectory(prefix="charveil-photo-bench-") as work:
        data = os.path.join(work, "data")
        make_show(arguments.tool, data)
        photos = os.path.join(work, "photos")
        print(f"making {arguments.count} photos of {width} x {height} ...", flush=True)
        make_photos(photos, arguments.count, width, height)
        with XvfbSession() as session:
            show = [os.path.abspath(arguments.charveil), "--dir", data]
            first, count, with_photos = run_show(session, [*show, "--photos", photos], os.path.join(work, "cold"),
                                                 arguments.seconds, True)
            _, _, bundled = run_show(session, show, os.path.join(work, "none"), arguments.seconds, False)
        if first is None:
            print(f"no photo was ready within {arguments.seconds} s")
        else:
            print(f"start to first photo ready (cold cache, one core): {first:.2f} s (the intro ends at 2.56 s)")
            print(f"photos converted in {arguments.seconds:.0f} s: {count} "
                  f"({count / max(arguments.seconds - first, 0.001):.2f} per second after the first)")
        print(f"peak memory of the show: {with_photos} KiB with photos, {bundled} KiB with the bundled pictures "
              f"({(with_photos - bundled) / 1024:+.1f} MiB)")
    if arguments.bench:
        subprocess.run([arguments.bench, "--benchmark_filter=FolderScan"], check=False)


if __name__ == "__main__":
    main()
