"""End-to-end tests of charveil showing a folder of photos, on a private X server.

  hostile  --photos on a folder that also holds a corrupt JPEG, an empty file, a FIFO, a link loop, a
           hidden folder and a 12000 x 9000 PNG: the good photos show, none of the hidden ones does,
           the show's memory stays flat, Escape leaves no converter behind; a second run with the warm
           cache builds a photo as its first picture
  read-only-cache
           as an ordinary user whose cache folder cannot be written: the photos show all the same,
           converted into a private temporary folder, which is said once on stderr and gone at exit
  cpu-bomb with the folder's photos in the cache, a decoder bomb joins it (a photo whose decode takes
           minutes of CPU): the cached photos keep showing while the bomb converts, the bomb's converter
           ends at its CPU budget, and touching the bomb does not bring it back at once
  daemon   under the real XScreenSaver daemon, run as an ordinary user whose ~/.xscreensaver chooses
           random images from a folder: its photos show upright and in their colours (one of them
           stored sideways with an EXIF orientation tag), and -deactivate leaves no process, no
           converter either
  daemon-display
           the same daemon on a 1920 x 1080 display: a 16:9 photo covers at least 95 % of the screen,
           a 4:3 one its whole height

Usage: photos_e2e.py CASE --charveil PATH --tool PATH
"""

import contextlib
import ctypes
import importlib.machinery
import importlib.util
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import numpy
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from daemon_e2e import (PR_SET_CHILD_SUBREAPER, USER, Daemon, as_user, processes_running,  # noqa: E402
                        reap_children)
from photo_data import (HIDDEN, make_good_photos, make_hostile_files, memory_kib, shares,  # noqa: E402
                        signature)
from show_data import INTRO_SIZE, INTRO_X, INTRO_Y, make_show, program_arguments, wait_for_cells  # noqa: E402
from xvfb_session import WAIT_SECONDS, XvfbSession, kill_if_running, lit_bounds, poll_until  # noqa: E402

# The show's own memory may not grow by more than this while it converts and shows photos.
FLAT_KIB = 10 * 1024


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def still_running(process):
    """For watch_signatures: true while the program runs; once it has ended, fails with its status and what
    it wrote, which tell why."""
    def check():
        if process.poll() is None:
            return True
        fail(f"the program ended while showing photos: status {process.returncode}; "
             f"stderr: {process.stderr.read()!r}")
    return check


def watch_signatures(session, wanted, process_alive, seconds):
    """Looks at the screen until every signature of `wanted` was seen; those seen, with how often.
    Fails at once when the hidden photo shows."""
    seen = {}

    def look():
        if not process_alive():
            fail("the program ended while showing photos")
        found = signature(session.screenshot())
        if found == HIDDEN:
            fail("a photo of the hidden folder or of the thumbnail folder showed")
        if "?" not in found:
            seen[found] = seen.get(found, 0) + 1
        return all(signature in seen for signature in wanted)

    poll_until(look, timeout=seconds, interval=0.3)
    return seen


def first_picture_colours(session):
    """How the first picture's lit cells outside the intro divide among colours, once there are enough."""
    if wait_for_cells(session) is None:
        fail(f"no picture cells within {WAIT_SECONDS} s")
    screen = session.screenshot().copy()
    screen[INTRO_Y:INTRO_Y + INTRO_SIZE[1], INTRO_X:INTRO_X + INTRO_SIZE[0]] = 0
    return shares(screen)


def end_with_escape(session, process):
    """Presses Escape and waits for the program to end; its stderr."""
    session.run("xdotool", "key", "Escape")
    try:
        _, errors = process.communicate(timeout=WAIT_SECONDS)
    except subprocess.TimeoutExpired:
        fail("Escape did not end the program")
    return errors


def show_and_photos(arguments, work):
    """A show directory and a folder of good photos in `work`; their paths and the photos' signatures."""
    data = os.path.join(work, "data")
    make_show(arguments.tool, data)
    photos = os.path.join(work, "photos")
    return data, photos, make_good_photos(photos, turned=False)


def case_hostile(arguments, work):
    data, photos, wanted = show_and_photos(arguments, work)
    make_hostile_files(photos)
    listing = sorted(os.listdir(photos))
    environment_extra = {"XDG_CACHE_HOME": os.path.join(work, "cache")}
    command = [arguments.charveil, "--photos", photos, "--dir", data, "--hold", "1"]
    with XvfbSession() as session:
        environment = dict(session.env, **environment_extra)
        process = subprocess.Popen(command, env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            # Three minutes: the huge PNG may hold the converter for a while on a busy machine.
            seen = watch_signatures(session, wanted, still_running(process), 3 * WAIT_SECONDS)
            missing = [signature for signature in wanted if signature not in seen]
            if missing:
                fail(f"photos {missing} never showed; seen: {seen}")
            print(f"every good photo showed: {seen}")
            start = memory_kib(process.pid)
            for _ in range(2):
                watch_signatures(session, wanted, still_running(process), 3 * WAIT_SECONDS)
            grown = memory_kib(process.pid) - start
            print(f"the show's memory grew by {grown} KiB over two more rounds of photos")
            if grown > FLAT_KIB:
                fail(f"the show's memory grew by {grown} KiB")
            errors = end_with_escape(session, process)
            if process.returncode != 0:
                fail(f"status {process.returncode}; stderr: {errors}")
            # The show kills its converters as it ends; a killed one may take a moment to be torn down.
            tool = os.path.realpath(arguments.tool)
            if poll_until(lambda: not processes_running(tool), interval=0.05) is None:
                fail(f"converters left running after the show ended: {processes_running(tool)}")
            print(f"Escape ended the show with status 0 and no converter left; stderr: {errors.strip()!r}")
        finally:
            kill_if_running(process)
        if sorted(os.listdir(photos)) != listing:
            fail(f"the photo folder changed: {sorted(os.listdir(photos))}")

        process = subprocess.Popen(command, env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            colours = first_picture_colours(session)
            photo_share = colours.get("R", 0) + colours.get("C", 0)
            print(f"with the warm cache the first picture's cells are {colours}")
            if photo_share < 0.9:
                fail(f"the first picture after the intro is no photo: its colours are {colours}")
        finally:
            process.send_signal(signal.SIGTERM)
            kill_if_running(process)


def case_read_only_cache(arguments, work):
    os.chmod(work, 0o755)
    data, photos, wanted = show_and_photos(arguments, work)
    cache = os.path.join(work, "cache")
    temporary = os.path.join(work, "tmp")
    os.makedirs(cache, mode=0o555)
    os.makedirs(temporary)
    for folder, _, files in os.walk(work):
        os.chmod(folder, 0o555 if folder == cache else 0o755)
        for name in files:
            os.chmod(os.path.join(folder, name), 0o644)
    if os.geteuid() == 0:
        os.chown(temporary, USER, USER)
    with XvfbSession() as session:
        environment = dict(session.env, XDG_CACHE_HOME=cache, TMPDIR=temporary)
        process = subprocess.Popen(as_user([arguments.charveil, "--photos", photos, "--dir", data, "--hold", "1"]),
                                   env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            seen = watch_signatures(session, wanted, still_running(process), 3 * WAIT_SECONDS)
            missing = [signature for signature in wanted if signature not in seen]
            if missing:
                fail(f"photos {missing} never showed with a read-only cache; seen: {seen}")
            private = os.listdir(temporary)
            if len(private) != 1 or not private[0].startswith("charveil-"):
                fail(f"no private folder in TMPDIR: {private}")
            errors = end_with_escape(session, process)
        finally:
            kill_if_running(process)
        said = [line for line in errors.splitlines() if "cannot use the cache folder" in line]
        if len(said) != 1 or cache not in said[0]:
            fail(f"stderr does not say once that the cache is not writable: {errors!r}")
        if os.listdir(temporary):
            fail(f"the private folder is left in TMPDIR: {os.listdir(temporary)}")
        if os.listdir(cache):
            fail(f"something was written into the read-only cache folder: {os.listdir(cache)}")
        print(f"photos showed from a private folder; stderr said: {said[0]}")


def decoder_bomb():
    """The decoder bomb of bench/hostile-photos: a flat progressive JPEG whose shortest scan is repeated."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "hostile-photos")
    loader = importlib.machinery.SourceFileLoader("hostile_photos", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("hostile_photos", loader))
    loader.exec_module(module)
    return module.bomb()


def converters_of(show, name):
    """The converter processes of the program `show` running on the photo `name`."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as stat_file:
                parent = int(stat_file.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                arguments = cmdline.read().split(b"\0")
        except (OSError, ValueError, IndexError):
            continue
        if parent == show and b"convert" in arguments and any(argument.endswith(name.encode()) for argument in arguments):
            found.append(int(pid))
    return found


class ShownPhotos:
    """Counts the photos the screen shows, one each time a photo's signature comes after a different one."""

    def __init__(self, session, wanted, process_alive):
        self.session = session
        self.wanted = wanted
        self.process_alive = process_alive
        self.count = 0
        self.last = None

    def look(self):
        if not self.process_alive():
            fail("the program ended while showing photos")
        found = signature(self.session.screenshot())
        if found in self.wanted and found != self.last:
            self.count += 1
        if "?" not in found:
            self.last = found


def case_cpu_bomb(arguments, work):
    data, photos, wanted = show_and_photos(arguments, work)
    cache_home = os.path.join(work, "cache")
    cache = os.path.join(cache_home, "charveil")
    command = [arguments.charveil, "--photos", photos, "--dir", data, "--hold", "1"]
    with XvfbSession() as session:
        environment = dict(session.env, XDG_CACHE_HOME=cache_home)
        # A first run puts the photos in the cache.
        process = subprocess.Popen(command, env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            seen = watch_signatures(session, wanted, still_running(process), 3 * WAIT_SECONDS)
            if any(signature not in seen for signature in wanted):
                fail(f"the photos did not show in the first run: {seen}")
            end_with_escape(session, process)
        finally:
            kill_if_running(process)
        cached = sorted(name for name in os.listdir(cache) if name.endswith(".asc"))
        bomb = os.path.join(photos, "bomb.jpg")
        with open(bomb, "wb") as out:
            out.write(decoder_bomb())

        process = subprocess.Popen(command, env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            shown = ShownPhotos(session, wanted, still_running(process))
            converting = poll_until(lambda: shown.look() or converters_of(process.pid, "bomb.jpg"), interval=0.2)
            if not converting:
                fail(f"the bomb was never converted; {shown.count} photos shown")
            began = time.monotonic()
            shown.count = 0
            # Three minutes for a CPU budget of 10 s: the converter runs at low priority on a busy machine.
            if not poll_until(lambda: shown.look() or not converters_of(process.pid, "bomb.jpg"), timeout=3 * WAIT_SECONDS,
                              interval=0.2):
                fail("the bomb's converter did not end")
            took = time.monotonic() - began
            during = shown.count
            print(f"while the bomb converted ({took:.1f} s), {during} cached photos were shown "
                  f"({during / took * 20:.1f} in 20 s)")
            if during < 2:
                fail(f"only {during} photos showed in the {took:.1f} s the bomb converted")
            ended = time.monotonic()
            # The marker is made on the cache's own thread, soon after.
            markers = poll_until(lambda: [name for name in os.listdir(cache) if name.endswith(".failed")]) or []
            made = sorted(name for name in os.listdir(cache) if name.endswith(".asc"))
            if made != cached or len(markers) != 1:
                fail(f"the bomb converted or was not marked: pictures {made} (before {cached}), markers {markers}")

            # Touched, it is a new version of the photo, which still waits.
            os.utime(bomb)
            touched = time.monotonic()
            shown.count = 0
            retried = []

            def watched():
                shown.look()
                retried.extend(converters_of(process.pid, "bomb.jpg"))
                # Two searches of the folder (10 s apart at the least) and rounds of photos after the touch.
                return retried or (time.monotonic() - touched > 25 and shown.count >= 6)
            poll_until(watched, interval=0.2)
            after = time.monotonic() - ended
            if retried and after < 60:
                fail(f"the touched bomb was converted again {after:.1f} s after its budget ran out")
            if not retried and shown.count < 6:
                fail(f"only {shown.count} photos showed after the bomb was touched")
            print(f"touched, the bomb was not converted again in the {after:.1f} s after its budget ran out "
                  f"({shown.count} photos shown meanwhile)")
            errors = end_with_escape(session, process)
            if process.returncode != 0:
                fail(f"status {process.returncode}; stderr: {errors}")
        finally:
            kill_if_running(process)


@contextlib.contextmanager
def saver_under_daemon(arguments, work, make_photos, width=1024, height=768):
    """The saver under the daemon on a width x height display, its user's ~/.xscreensaver choosing random
    images from the folder that make_photos(folder) fills. Yields what make_photos returned, the session,
    the daemon, the program's and the tool's paths, the cache folder and a check that the saver runs."""
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        fail("cannot become a child subreaper")
    os.chmod(work, 0o755)
    program = os.path.join(work, "charveil")
    tool = os.path.join(work, "charveil-tool")
    shutil.copy(arguments.charveil, program)
    shutil.copy(arguments.tool, tool)
    data = os.path.join(work, "data")
    make_show(arguments.tool, data)
    home = os.path.join(work, "home")
    photos = os.path.join(home, "Pictures")
    made = make_photos(photos)
    cache = os.path.join(work, "cache")
    os.makedirs(cache)
    with open(os.path.join(home, ".xscreensaver"), "w") as settings:
        settings.write("mode: one\nselected: 0\nlock: False\nsplash: False\nfade: False\nunfade: False\n"
                       "dpmsEnabled: False\ntimeout: 1:00:00\nchooseRandomImages: True\n"
                       "imageDirectory: ~/Pictures\n"
                       f"programs: {program} --root --dir {data} --hold 1 \\n\n")
    for folder, _, files in os.walk(work):
        os.chmod(folder, 0o755)
        for name in files:
            os.chmod(os.path.join(folder, name), 0o755 if name in ("charveil", "charveil-tool") else 0o644)
        if os.geteuid() == 0 and (folder.startswith(home) or folder.startswith(cache)):
            os.chown(folder, USER, USER)
            for name in files:
                os.chown(os.path.join(folder, name), USER, USER)

    daemon = None
    try:
        with XvfbSession(width, height) as session:
            daemon = Daemon(dict(session.env, HOME=home, XDG_CACHE_HOME=cache), os.path.join(work, "daemon.log"))
            read_log, command = daemon.read_log, daemon.command
            daemon.wait_until_answering()
            command("-activate")
            forked = poll_until(lambda: re.search(r'forked "[^"]*charveil[^"]*" in pid (\d+)', read_log()))
            if forked is None:
                fail(f"the daemon did not start the saver within {WAIT_SECONDS} s; its log: {read_log()}")
            # The daemon logs the fork before the saver's program is in place.
            if poll_until(lambda: processes_running(program)) is None:
                fail(f"the saver did not start; the log: {read_log()}")
            def saver_running():
                return bool(processes_running(program)) or fail(f"the saver ended; the log: {read_log()}")

            yield made, session, daemon, program, tool, cache, saver_running
    finally:
        if daemon is not None:
            daemon.stop()
        for pid in processes_running(program) + processes_running(tool):
            os.kill(pid, signal.SIGKILL)
        reap_children()


def case_daemon(arguments, work):
    with saver_under_daemon(arguments, work, make_good_photos) as (wanted, session, daemon, program, tool, cache,
                                                                    saver_running):
        read_log, command = daemon.read_log, daemon.command
        seen = watch_signatures(session, wanted, saver_running, 3 * WAIT_SECONDS)
        missing = [signature for signature in wanted if signature not in seen]
        if missing:
            fail(f"photos {missing} never showed upright in their colours; seen: {seen}; log: {read_log()}")
        print(f"every photo showed upright in its colours: {seen}")

        command("-deactivate")
        if poll_until(lambda: not processes_running(program) and not processes_running(tool), interval=0.05) is None:
            fail(f"left running after -deactivate: saver {processes_running(program)}, "
                 f"converters {processes_running(tool)}")
        reap_children()
        if not any(name.endswith(".asc") for name in os.listdir(os.path.join(cache, "charveil"))):
            fail("nothing was converted into XDG_CACHE_HOME")
        print("-deactivate ended the saver and left no converter; the cache is in XDG_CACHE_HOME")


# Photos of one colour each, of the shapes whose share of a 16:9 display the show is to cover.
DISPLAY_PHOTOS = {"16:9": ((1600, 900), (230, 30, 30)), "4:3": ((1200, 900), (30, 200, 30))}


def make_display_photos(folder):
    os.makedirs(folder, exist_ok=True)
    for name, (size, colour) in DISPLAY_PHOTOS.items():
        Image.new("RGB", size, colour).save(os.path.join(folder, name.replace(":", "x") + ".jpg"), quality=95)
    return DISPLAY_PHOTOS


def photo_bounds(shot, colour):
    """The lit bounds of the cells in the photo's colour (its strong channel high, the others low)."""
    strong = int(numpy.argmax(colour))
    mask = shot[:, :, strong] > 120
    for channel in range(3):
        if channel != strong:
            mask &= shot[:, :, channel] < 100
    return lit_bounds(mask[:, :, None])


def case_daemon_display(arguments, work):
    width, height = 1920, 1080
    with saver_under_daemon(arguments, work, make_display_photos, width, height) as (
            photos, session, daemon, _, _, _, saver_running):
        # The 16:9 photo covers at least 95 % of the screen, the 4:3 one its whole height (all but the
        # less than a cell of 16 rows left over, split above and below).
        wanted = {"16:9": lambda b: (b[1] - b[0] + 1) * (b[3] - b[2] + 1) >= 0.95 * width * height,
                  "4:3": lambda b: b[2] <= 16 and b[3] >= height - 17}
        seen = {}

        def look():
            saver_running()
            shot = session.screenshot()
            for name, (_, colour) in photos.items():
                bounds = photo_bounds(shot, colour)
                if bounds is not None and wanted[name](bounds):
                    seen[name] = bounds
            return len(seen) == len(wanted)

        if not poll_until(look, timeout=3 * WAIT_SECONDS, interval=0.3):
            fail(f"not every photo covered its share of {width} x {height}: {seen}; log: {daemon.read_log()}")
        print(f"at {width} x {height} under the daemon the photos cover their shares: {seen}")


def main():
    arguments = program_arguments(__doc__, ["hostile", "read-only-cache", "cpu-bomb", "daemon", "daemon-display"])
    # In /tmp, which the daemon's user can enter, whatever TMPDIR says.
    work = tempfile.mkdtemp(prefix="charveil-photos-", dir="/tmp")
    try:
        {"hostile": case_hostile, "read-only-cache": case_read_only_cache, "cpu-bomb": case_cpu_bomb,
         "daemon": case_daemon, "daemon-display": case_daemon_display}[arguments.case](arguments, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("passed")


if __name__ == "__main__":
    main()
