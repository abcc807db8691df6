"""End-to-end tests of what a hostile or broken photo folder or cache folder may cost the show, on a
private X server.

  stalled-folder  --photos on a FUSE folder whose entries never answer (a network share whose server
                  hangs): the show keeps its tick rate and ends at once on SIGTERM (root, /dev/fuse)
  stalled-start   the same with a folder whose very top never answers: the show starts as soon, its first
                  tick not held by any look at the folder
  stalled-reads   the same with a folder that lists its photos and their sizes but never gives their
                  bytes: the converter hangs in the share, and the show still ends at once on SIGTERM
  stalled-cache   the cache folder on a FUSE folder that works until one kind of call on the show's own
                  files (making one, the rename into place, opening a picture, removing the one of a photo
                  that failed to convert) never answers: for each, the show keeps its tick rate and its main thread and window
                  end at once on SIGTERM; the process itself ends once the folder answers (root,
                  /dev/fuse)
  cache-attacks   a second user plants links where the show keeps its pictures (the cache folder itself
                  a link, a cache folder of theirs, links inside the user's own open cache folder): the
                  show, run as the first user, converts its photos and leaves every file of that user
                  as it was (root, for the two users)
  stop-loop       the saver stopped at random moments while it converts, by SIGTERM, SIGKILL, its
                  window destroyed and its X server killed: whatever a stop leaves, the next start
                  removes (CHARVEIL_STOP_LOOP stops of each kind, 50 by default)

Usage: photo_folder_e2e.py CASE --charveil PATH --tool PATH
"""

import hashlib
import os
import random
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
from daemon_e2e import USER, as_user, fail  # noqa: E402
from photo_data import make_good_photos  # noqa: E402
from show_data import make_show, program_arguments, wait_for_cells  # noqa: E402
from x_window import XWindow  # noqa: E402
from xvfb_session import WAIT_SECONDS, XvfbSession, kill_if_running, poll_until  # noqa: E402

# The attacker of the cache case: a user other than USER, who runs the show.
OTHER = 65533
# The show's ticks per second, and what a run must keep of it.
TICK_RATE = 200
KEPT_RATE = 0.9


def skip(message):
    print("SKIPPED: " + message)
    sys.exit(0)


def ticks_per_second(errors):
    match = re.search(r"charveil: (\d+) ticks in (\d+) ms \(([\d.]+) per second\)", errors)
    if not match:
        fail(f"no tick report on stderr: {errors!r}")
    return float(match.group(3))


def case_stalled_folder(arguments, work):
    run_on_stalled_share(arguments, work, [], "the search")


def case_stalled_start(arguments, work):
    run_on_stalled_share(arguments, work, ["all"], "the search")


def mounted(mountpoint):
    """Whether a file system is mounted there, from the kernel's list: a look at the mount point itself
    would wait on a folder that never answers."""
    with open("/proc/self/mounts") as mounts:
        return any(line.split()[1] == mountpoint for line in mounts)


def case_stalled_reads(arguments, work):
    run_on_stalled_share(arguments, work, ["reads"], "a converter")


def need_fuse():
    if os.geteuid() != 0 or not os.path.exists("/dev/fuse"):
        skip("a FUSE folder needs root and /dev/fuse")
    try:
        import fusepy  # noqa: F401
    except ImportError:
        skip("python3-fusepy is not installed (scripts/install-deps.sh installs it)")


def start_stalled_server(mountpoint, log, mode):
    """stalled_fuse.py in `mode`, mounted at `mountpoint` (made here), its waiting calls going to `log`."""
    os.makedirs(mountpoint)
    open(log, "w").close()
    server = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), "stalled_fuse.py"),
                               mountpoint, log, *mode], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if not poll_until(lambda: mounted(mountpoint) or server.poll() is not None) or server.poll() is not None:
        fail(f"the FUSE server did not mount: {server.stderr.read().decode() if server.poll() is not None else ''}")
    return server


def run_on_stalled_share(arguments, work, server_mode, stalled_caller):
    need_fuse()
    data = os.path.join(work, "data")
    make_show(arguments.tool, data)
    mountpoint = os.path.join(work, "share")
    log = os.path.join(work, "stalled.log")
    server = start_stalled_server(mountpoint, log, server_mode)
    try:
        with XvfbSession() as session:
            environment = dict(session.env, XDG_CACHE_HOME=os.path.join(work, "cache"), CHARVEIL_REPORT_TICKS="1")
            # stderr into a file: the search stuck in the share keeps its copy open until the server answers.
            errors_file = os.path.join(work, "stderr")
            with open(errors_file, "w") as errors_out:
                show = subprocess.Popen([arguments.charveil, "--photos", mountpoint, "--dir", data], env=environment,
                                        stdout=subprocess.DEVNULL, stderr=errors_out)
            try:
                if not poll_until(lambda: os.path.getsize(log) > 0):
                    fail(f"{stalled_caller} never reached the stalled entries")
                if wait_for_cells(session) is None:
                    fail("the bundled pictures did not show while the folder stalled")
                stalled = open(log).read().split()
                print(f"calls waiting in the FUSE server: {stalled}")
                stopped = time.monotonic()
                show.send_signal(signal.SIGTERM)
                try:
                    show.wait(timeout=WAIT_SECONDS)
                except subprocess.TimeoutExpired:
                    fail(f"SIGTERM did not end the show within {WAIT_SECONDS} s while the folder stalled")
                took = time.monotonic() - stopped
                errors = open(errors_file).read()
                rate = ticks_per_second(errors)
                print(f"the show ended {took:.2f} s after SIGTERM, status {show.returncode}; "
                      f"it ran {rate:.1f} ticks a second ({rate / TICK_RATE:.3f} of {TICK_RATE})")
                if took > 1.0:
                    fail(f"the show took {took:.2f} s to end after SIGTERM")
                if show.returncode != 0:
                    fail(f"status {show.returncode}: {errors}")
                if rate < KEPT_RATE * TICK_RATE:
                    fail(f"the show ran {rate:.1f} ticks a second while the folder stalled")
            finally:
                kill_if_running(show)
    finally:
        server.kill()
        server.wait()
        subprocess.run(["umount", "-l", mountpoint], stderr=subprocess.DEVNULL)


def main_thread_ended(pid):
    """Whether the show's main thread has ended: the process is gone, or only a thread held in a call that
    a file system has taken is left of it (its main thread a zombie until then)."""
    try:
        with open(f"/proc/{pid}/stat") as stat_file:
            return stat_file.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except FileNotFoundError:
        return True


def case_stalled_cache(arguments, work):
    need_fuse()
    data = os.path.join(work, "data")
    make_show(arguments.tool, data)
    photos = os.path.join(work, "photos")
    make_good_photos(photos, turned=False)
    # Photos that fail to convert, one of them among the first dealt: its temporary file is removed.
    for index in range(3):
        with open(os.path.join(photos, f"broken{index}.jpg"), "wb") as broken:
            broken.write(b"\xff\xd8\xff\xe0" + bytes(range(256)) * (16 + index))
    failures = []
    for call in os.environ.get("CHARVEIL_STALLED_CALLS", "create rename open unlink").split():
        mountpoint = os.path.join(work, f"cache-{call}")
        log = os.path.join(work, f"stalled-{call}.log")
        server = start_stalled_server(mountpoint, log, ["cache", call])
        try:
            with XvfbSession() as session:
                before = {w[0] for w in session.windows()}
                environment = dict(session.env, XDG_CACHE_HOME=mountpoint, CHARVEIL_REPORT_TICKS="1")
                errors_file = os.path.join(work, f"stderr-{call}")
                with open(errors_file, "w") as errors_out:
                    show = subprocess.Popen([arguments.charveil, "--photos", photos, "--dir", data, "--hold", "1"],
                                            env=environment, stdout=subprocess.DEVNULL, stderr=errors_out)
                try:
                    if not poll_until(lambda: os.path.getsize(log) > 0):
                        fail(f"{call}: the show never made that call on its cache folder")
                    held = open(log).read().split()
                    # The show goes on drawing with the call held.
                    screen = session.screenshot()
                    if poll_until(lambda: (session.screenshot() != screen).any()) is None:
                        failures.append(f"{call}: the screen stood still while the cache folder held {held}")
                    stopped = time.monotonic()
                    show.send_signal(signal.SIGTERM)
                    ended = poll_until(lambda: main_thread_ended(show.pid) and
                                       not ({w[0] for w in session.windows()} - before), interval=0.01)
                    took = time.monotonic() - stopped
                    if not ended:
                        failures.append(f"{call}: SIGTERM did not end the show within {WAIT_SECONDS} s")
                    elif took > 1.0:
                        failures.append(f"{call}: the show took {took:.2f} s to end after SIGTERM")
                    # The folder answers (its server gone): what was held returns, and the process ends.
                    server.kill()
                    server.wait()
                    subprocess.run(["umount", "-l", mountpoint], stderr=subprocess.DEVNULL)
                    show.wait(timeout=WAIT_SECONDS)
                    errors = open(errors_file).read()
                    rate = ticks_per_second(errors)
                    print(f"{call} held ({held}): the show's main thread and window ended {took:.2f} s after "
                          f"SIGTERM, status {show.returncode}; {rate:.1f} ticks a second ({rate / TICK_RATE:.3f} "
                          f"of {TICK_RATE})")
                    if show.returncode != 0:
                        failures.append(f"{call}: status {show.returncode}: {errors}")
                    if rate < KEPT_RATE * TICK_RATE:
                        failures.append(f"{call}: the show ran {rate:.1f} ticks a second")
                finally:
                    kill_if_running(show)
        finally:
            if server.poll() is None:
                server.kill()
                server.wait()
            subprocess.run(["umount", "-l", mountpoint], stderr=subprocess.DEVNULL)
    if failures:
        fail("; ".join(failures))


def fingerprint(paths):
    """Each file's content hash and modification time, or None when it is gone."""
    found = {}
    for path in paths:
        if os.path.lexists(path) and os.path.isfile(path):
            with open(path, "rb") as source:
                found[path] = (hashlib.sha256(source.read()).hexdigest(), os.stat(path).st_mtime_ns)
        else:
            found[path] = None
    return found


def as_other(*command):
    subprocess.run(["setpriv", f"--reuid={OTHER}", f"--regid={OTHER}", "--clear-groups", *command], check=True)


def pictures_under(folder):
    found = []
    for parent, _, files in os.walk(folder):
        found += [os.path.join(parent, name) for name in files if name.endswith(".asc")]
    return found


def case_cache_attacks(arguments, work):
    if os.geteuid() != 0:
        skip("two users need root")
    os.chmod(work, 0o755)
    data = os.path.join(work, "data")
    make_show(arguments.tool, data)
    photos = os.path.join(work, "photos")
    make_good_photos(photos, turned=False)
    for folder, _, files in os.walk(work):
        os.chmod(folder, 0o755)
        for name in files:
            os.chmod(os.path.join(folder, name), 0o644)
    home = os.path.join(work, "victim")
    elsewhere = os.path.join(home, "elsewhere")
    os.makedirs(elsewhere)
    for name, text in [("precious.txt", b"the user's own words\n"), ("notes.txt", b"notes\n")]:
        with open(os.path.join(home, name), "wb") as out:
            out.write(text)
    shutil.copy(os.path.join(data, os.listdir(data)[0]), os.path.join(elsewhere, "0123456789abcdef.asc"))
    for folder, folders, files in os.walk(home):
        for name in [folder] + [os.path.join(folder, f) for f in files]:
            os.chown(name, USER, USER)
    os.chmod(home, 0o755)
    victims = [os.path.join(home, "precious.txt"), os.path.join(home, "notes.txt"),
               os.path.join(elsewhere, "0123456789abcdef.asc")]
    before = fingerprint(victims)
    temporary = os.path.join(home, "tmp")
    os.makedirs(temporary)
    os.chown(temporary, USER, USER)
    shared = os.path.join(work, "shared")
    os.makedirs(shared)
    os.chmod(shared, 0o1777)

    def plant_links(folder):
        as_other("ln", "-s", victims[0], os.path.join(folder, ".write-test"))
        as_other("ln", "-s", victims[1], os.path.join(folder, "0123456789abcdef.asc"))
        for nonce in ("0000000000000000", "0000000000000001", "ffffffffffffffff"):
            as_other("ln", "-s", victims[1], os.path.join(folder, f"0123456789abcdef.{nonce}.tmp"))

    attacks = []
    # The cache folder itself a link, into the user's own files.
    link_home = os.path.join(shared, "link")
    as_other("mkdir", "-m", "0777", link_home)
    as_other("ln", "-s", elsewhere, os.path.join(link_home, "charveil"))
    attacks.append(("the cache folder is another user's link to the user's files", link_home, False))
    # A cache folder of the other user's, open to all, with links inside.
    theirs = os.path.join(shared, "theirs")
    as_other("mkdir", "-m", "0777", theirs)
    as_other("mkdir", "-m", "0777", os.path.join(theirs, "charveil"))
    plant_links(os.path.join(theirs, "charveil"))
    attacks.append(("the cache folder belongs to another user", theirs, False))
    # The user's own cache folder, left open to all, where the other user planted links.
    own = os.path.join(home, ".cache")
    os.makedirs(os.path.join(own, "charveil"))
    for folder in (own, os.path.join(own, "charveil")):
        os.chown(folder, USER, USER)
        os.chmod(folder, 0o777)
    plant_links(os.path.join(own, "charveil"))
    attacks.append(("links planted in the user's own open cache folder", own, True))

    failures = []
    for title, cache_home, own_folder in attacks:
        shown_in = os.path.join(cache_home, "charveil") if own_folder else temporary
        with XvfbSession() as session:
            environment = dict(session.env, HOME=home, XDG_CACHE_HOME=cache_home, TMPDIR=temporary)
            show = subprocess.Popen(as_user([arguments.charveil, "--photos", photos, "--dir", data, "--hold", "1"]),
                                    env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            try:
                converted = poll_until(lambda: [p for p in pictures_under(shown_in)
                                                if not os.path.islink(p) and "elsewhere" not in p])
                show.send_signal(signal.SIGTERM)
                _, errors = show.communicate(timeout=WAIT_SECONDS)
            finally:
                kill_if_running(show)
        after = fingerprint(victims)
        touched = [path for path in victims if after[path] != before[path]]
        print(f"{title}: {len(converted or [])} pictures converted in {shown_in}; "
              f"the user's files changed: {touched}; stderr: {errors.strip()!r}")
        if touched:
            failures.append(f"{title}: the user's files changed: {touched}")
        if not converted:
            failures.append(f"{title}: no photo was converted")
        if own_folder and os.stat(shown_in).st_mode & 0o777 != 0o700:
            failures.append(f"{title}: the cache folder is {oct(os.stat(shown_in).st_mode & 0o777)}, not 0700")
    if failures:
        fail("; ".join(failures))


def make_noisy_photos(folder, count):
    """Photos that take the converter a while: noise, a few megapixels each."""
    os.makedirs(folder)
    generator = numpy.random.default_rng(26)
    for index in range(count):
        pixels = generator.integers(0, 256, size=(1200, 1600, 3), dtype=numpy.uint8)
        Image.fromarray(pixels).save(os.path.join(folder, f"noise{index:02}.jpg"), quality=90)


def leftovers(cache, temporary):
    """The temporary pictures in the cache folder and the private folders in TMPDIR."""
    files = [name for name in os.listdir(cache) if name.endswith(".tmp")] if os.path.isdir(cache) else []
    folders = [name for name in os.listdir(temporary) if name.startswith("charveil-")]
    return files, folders


def start_saver(arguments, session, photos, data, cache_home, temporary):
    """The saver in a window of the test's own, showing `photos`; the window and the process."""
    window = XWindow(session.display, 320, 240)
    environment = dict(session.env, XDG_CACHE_HOME=cache_home, TMPDIR=temporary)
    show = subprocess.Popen([arguments.charveil, "--window-id", str(window.id), "--photos", photos, "--dir", data],
                            env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return window, show


def case_stop_loop(arguments, work):
    count = int(os.environ.get("CHARVEIL_STOP_LOOP", "50"))
    data = os.path.join(work, "data")
    make_show(arguments.tool, data)
    photos = os.path.join(work, "photos")
    make_noisy_photos(photos, 24)
    empty = os.path.join(work, "empty")
    os.makedirs(empty)
    cache_home = os.path.join(work, "cache")
    cache = os.path.join(cache_home, "charveil")
    # A cache home whose charveil is a file (root writes a read-only folder all the same): the show keeps
    # its pictures in a private folder instead.
    read_only = os.path.join(work, "read-only")
    os.makedirs(read_only)
    open(os.path.join(read_only, "charveil"), "w").close()
    temporary = os.path.join(work, "tmp")
    os.makedirs(temporary)
    chance = random.Random(26)
    left = {}
    for way in ("SIGTERM", "SIGKILL", "window destroyed", "X server killed"):
        left[way] = [0, 0]
        for run in range(count):
            private = run % 2 == 1
            home = read_only if private else cache_home
            # Every run converts anew: the pictures go, what the stops left stays for the starts to remove.
            if os.path.isdir(cache):
                for name in os.listdir(cache):
                    if not name.endswith(".tmp"):
                        os.remove(os.path.join(cache, name))
            with XvfbSession() as session:
                window, show = start_saver(arguments, session, photos, data, home, temporary)
                try:
                    def converting():
                        folders = [os.path.join(temporary, name) for name in leftovers(cache, temporary)[1]]
                        places = folders if private else [cache]
                        return any(name.endswith(".tmp") for place in places if os.path.isdir(place)
                                   for name in os.listdir(place))
                    if not poll_until(converting):
                        fail(f"{way}, run {run}: no conversion started")
                    time.sleep(chance.uniform(0, 0.3))  # a random moment of the conversion
                    if way == "SIGTERM":
                        show.send_signal(signal.SIGTERM)
                    elif way == "SIGKILL":
                        show.kill()
                    elif way == "window destroyed":
                        window.destroy()
                    else:
                        session.process.kill()
                        session.process.wait()
                        window.connection = None  # closing it now would end this script, as Xlib does
                    show.wait(timeout=WAIT_SECONDS)
                finally:
                    kill_if_running(show)
                    window.close()
            files, folders = leftovers(cache, temporary)
            left[way][0] += 1 if files else 0
            left[way][1] += 1 if folders else 0
    for way, (files, folders) in left.items():
        print(f"{way}: {files} of {count} stops left a .tmp in the cache, {folders} a private folder in TMPDIR"
              " (before the next start)")

    # The next start, on a folder without photos so that it converts nothing: it removes what the stops left.
    for home in (cache_home, read_only):
        with XvfbSession() as session:
            window, show = start_saver(arguments, session, empty, data, home, temporary)
            try:
                own = 1 if home == read_only else 0
                cleaned = poll_until(lambda: (lambda f: not f[0] and len(f[1]) == own)(leftovers(cache, temporary)))
                files, folders = leftovers(cache, temporary)
                show.send_signal(signal.SIGTERM)
                show.wait(timeout=WAIT_SECONDS)
            finally:
                kill_if_running(show)
                window.close()
        print(f"after the next start ({'private folder' if own else 'cache'}): {len(files)} .tmp files, "
              f"{len(folders) - own} private folders of other runs")
        if not cleaned:
            fail(f"the next start left {files} and {folders}")
    if any(leftovers(cache, temporary)):
        fail(f"left after the last stop: {leftovers(cache, temporary)}")


def main():
    arguments = program_arguments(__doc__, ["stalled-folder", "stalled-start", "stalled-reads", "stalled-cache",
                                            "cache-attacks", "stop-loop"])
    work = tempfile.mkdtemp(prefix="charveil-folder-", dir="/tmp")
    try:
        {"stalled-folder": case_stalled_folder, "stalled-start": case_stalled_start, "stalled-reads": case_stalled_reads,
         "stalled-cache": case_stalled_cache, "cache-attacks": case_cache_attacks,
         "stop-loop": case_stop_loop}[arguments.case](arguments, work)
    finally:
        subprocess.run(["umount", "-l", os.path.join(work, "share")], stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)
    print("passed")


if __name__ == "__main__":
    main()
