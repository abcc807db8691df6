"""charveil --add-to-xscreensaver as the user runs it, seen by the real XScreenSaver daemon on a private X
server, the daemon run as an ordinary user (uid 65534 when the test is root).

  fresh-home  no ~/.xscreensaver: the file is begun with the stock list of savers and charveil at its end;
              xscreensaver-command -select with that place runs "charveil --root"; then --select makes
              it the one saver, and -activate runs it
  existing    a file as the settings dialog writes it, with three savers and other settings: every line of
              it is kept in order, the old file is the backup, charveil is the fourth saver and the
              daemon runs it from -select; a second run changes nothing; then --select and -activate

The daemon finds "charveil" on its PATH, a folder holding a copy of the program.

Usage: xscreensaver_setup_e2e.py CASE --charveil PATH --tool PATH
"""

import difflib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from daemon_e2e import USER, Daemon, as_user, processes_running, reap_children  # noqa: E402
from show_data import program_arguments  # noqa: E402
from xvfb_session import WAIT_SECONDS, XvfbSession, poll_until  # noqa: E402

APP_DEFAULTS = "/etc/X11/app-defaults/XScreenSaver"

DIALOG_FILE = (
    "# XScreenSaver Preferences File\n"
    "# Written by xscreensaver-settings 6.06 for the test.\n"
    "\n"
    "timeout:\t1:00:00\n"
    "cycle:\t\t0:10:00\n"
    "lock:\t\tFalse\n"
    "splash:\t\tFalse\n"
    "fade:\t\tFalse\n"
    "unfade:\t\tFalse\n"
    "dpmsEnabled:\tFalse\n"
    "mode:\t\trandom\n"
    "selected:\t-1\n"
    "programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
    "  \"Fuzzy Flakes\"  \t\tflame --root\t\t\t    \\n\\\n"
    "\n"
    "\n"
    "pointerPollTime:    0:00:05\n")

QUIET = "lock: False\nsplash: False\nfade: False\nunfade: False\ndpmsEnabled: False\ntimeout: 1:00:00\n"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def stock_saver_count():
    """The entries of the stock programs: of the app-defaults file, as the daemon counts them."""
    with open(APP_DEFAULTS) as defaults:
        text = defaults.read()
    value = text[text.index("*programs:") + len("*programs:"):]
    lines = []
    for line in value.split("\n"):
        lines.append(line[:-1] if line.endswith("\\") else line)
        if not line.endswith("\\"):
            break
    return sum(1 for entry in "".join(lines).split("\\n") if entry.strip())


class Home:
    """A home folder of the daemon's user, the program on a PATH folder, and the setup command run as them."""

    def __init__(self, root, charveil):
        self.root = root
        self.home = os.path.join(root, "home")
        self.bin = os.path.join(root, "bin")
        os.makedirs(self.home)
        os.makedirs(self.bin)
        self.program = os.path.join(self.bin, "charveil")
        shutil.copy(charveil, self.program)
        for folder in (root, self.home, self.bin):
            os.chmod(folder, 0o755)
        os.chmod(self.program, 0o755)
        if os.geteuid() == 0:
            os.chown(self.home, USER, USER)
        self.settings = os.path.join(self.home, ".xscreensaver")

    def environment(self, base=None):
        environment = dict(base if base is not None else os.environ, HOME=self.home)
        environment["PATH"] = self.bin + os.pathsep + environment.get("PATH", "/usr/bin:/bin")
        return environment

    def write(self, text):
        with open(self.settings, "w") as settings:
            settings.write(text)
        if os.geteuid() == 0:
            os.chown(self.settings, USER, USER)

    def read(self, path=None):
        with open(path or self.settings) as settings:
            return settings.read()

    def add(self, *options):
        result = subprocess.run(as_user(["charveil", "--add-to-xscreensaver", *options]), env=self.environment(),
                                capture_output=True, text=True, cwd=self.home, timeout=WAIT_SECONDS)
        if result.returncode != 0:
            fail(f"charveil --add-to-xscreensaver {' '.join(options)} ended with {result.returncode}: {result.stderr}")
        print(result.stdout.strip())
        return result.stdout


def watch_charveil_run(home, session, action, *arguments):
    """Starts the daemon on the home, acts, and waits until its log shows "charveil --root" forked."""
    daemon = Daemon(home.environment(session.env), os.path.join(home.root, f"daemon-{action}.log"))
    try:
        daemon.wait_until_answering()
        result = daemon.command(f"-{action}", *arguments)
        if result.returncode != 0:
            fail(f"xscreensaver-command -{action} {' '.join(arguments)}: {result.stdout} {result.stderr}")

        def saver_forked():
            # The daemon's own helpers (xscreensaver-gl-visual, ...) are forked too; they are no savers.
            ran = [command for command in re.findall(r'forked "([^"]*)" in pid \d+', daemon.read_log())
                   if not command.startswith("xscreensaver-")]
            return ran[0] if ran else None

        forked = poll_until(saver_forked)
        if forked is None:
            fail(f"the daemon ran no saver within {WAIT_SECONDS} s of -{action}; its log: {daemon.read_log()}")
        if forked.split()[:2] != ["charveil", "--root"]:
            fail(f"-{action} {' '.join(arguments)} ran {forked!r}, not charveil --root")
        print(f"xscreensaver-command -{action} {' '.join(arguments)}: the daemon ran {forked!r}")
        daemon.command("-deactivate")
        poll_until(lambda: not processes_running(home.program))
    finally:
        daemon.stop()
        for pid in processes_running(home.program):
            os.kill(pid, signal.SIGKILL)
        reap_children()


def saver_place(said):
    found = re.search(r"as saver (\d+)", said)
    if found is None:
        fail(f"the setup does not say where charveil is: {said!r}")
    return int(found.group(1))


def case_fresh_home(home, session):
    said = home.add()
    place = saver_place(said)
    if place != stock_saver_count():
        fail(f"charveil is saver {place}, not after the {stock_saver_count()} stock savers")
    if os.path.exists(home.settings + ".bak"):
        fail("a backup was made of a file that did not exist")
    home.write(home.read() + QUIET)
    # xscreensaver-command counts its savers from 1.
    watch_charveil_run(home, session, "select", str(place + 1))
    said = home.add("--select")
    if f"selected: {place}" not in said or "mode: one" not in said:
        fail(f"--select does not say it made charveil the one saver: {said!r}")
    watch_charveil_run(home, session, "activate")


def case_existing(home, session):
    home.write(DIALOG_FILE)
    said = home.add()
    if saver_place(said) != 3:
        fail(f"charveil is not the fourth saver: {said!r}")
    if home.read(home.settings + ".bak") != DIALOG_FILE:
        fail("the backup is not the old file")
    changed = home.read()
    added = [line for line in difflib.ndiff(DIALOG_FILE.splitlines(), changed.splitlines()) if line[:1] in "+-"]
    if added != ["+ \t\t\t\tcharveil --root\t\t\t\t    \\n\\"]:
        fail(f"the file changed other than by the one entry: {added}")
    print("every line of the old file is kept; the one added:", added[0][2:].strip())
    if "nothing changed" not in home.add() or home.read() != changed:
        fail("a second run changed the file")
    watch_charveil_run(home, session, "select", "4")
    home.add("--select")
    if "mode:\t\tone\n" not in home.read() or "selected:\t3\n" not in home.read():
        fail(f"--select did not set mode and selected in place: {home.read()}")
    watch_charveil_run(home, session, "activate")


def main():
    arguments = program_arguments(__doc__, ["fresh-home", "existing"])
    # In /tmp, which every user can enter, whatever TMPDIR says.
    root = tempfile.mkdtemp(prefix="charveil-setup-", dir="/tmp")
    try:
        home = Home(root, arguments.charveil)
        with XvfbSession() as session:
            {"fresh-home": case_fresh_home, "existing": case_existing}[arguments.case](home, session)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("passed")


if __name__ == "__main__":
    main()
