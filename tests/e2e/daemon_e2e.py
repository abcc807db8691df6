"""charveil run by the real screensaver daemon, on a private X server.

The daemon refuses to run savers as root, so it runs as an ordinary user (uid 65534 when the test is
root) from a fresh folder that user can read, holding a copy of the program and its data. On -activate
the saver's window must show the intro exactly as the full-screen program does, then picture cells;
-deactivate must end it with status 0, quietly (a normal stop writes nothing into the daemon's log), and
leave no process behind. The test is a child subreaper, so that a saver the daemon loses becomes its child and is found.
It prints the time from -activate to the first frame and from -deactivate to the saver's end.

Usage: daemon_e2e.py --charveil PATH --tool PATH
"""

import ctypes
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
from show_data import expected_intro_screen, make_show, program_arguments, wait_for_cells, wait_for_intro  # noqa: E402
from xvfb_session import WAIT_SECONDS, XvfbSession, poll_until  # noqa: E402

PR_SET_CHILD_SUBREAPER = 36
USER = 65534


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def as_user(command):
    if os.geteuid() != 0:
        return command
    return ["setpriv", f"--reuid={USER}", f"--regid={USER}", "--clear-groups", *command]


def processes_running(executable):
    """Process ids whose program is `executable`, zombies aside."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink(f"/proc/{entry}/exe") != executable:
                continue
            with open(f"/proc/{entry}/stat") as stat:
                if stat.read().rsplit(")", 1)[1].split()[0] != "Z":
                    found.append(int(entry))
        except OSError:
            pass
    return found


def reap_children():
    """Statuses of the children (orphans included) that have ended, by process id."""
    ended = {}
    while True:
        try:
            pid, status = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return ended
        if pid == 0:
            return ended
        ended[pid] = status


class Daemon:
    """The XScreenSaver daemon run as the test's user on a session, its log in `log_path`."""

    def __init__(self, environment, log_path):
        self.environment = environment
        self.log_path = log_path
        open(log_path, "w").close()
        self.start()

    def start(self):
        with open(self.log_path, "a") as log:
            self.process = subprocess.Popen(as_user(["xscreensaver", "-no-splash", "-verbose"]), env=self.environment,
                                            stdout=log, stderr=subprocess.STDOUT, cwd="/")

    def read_log(self):
        with open(self.log_path) as log:
            return log.read()

    def command(self, *options):
        return subprocess.run(as_user(["xscreensaver-command", *options]), env=self.environment,
                              capture_output=True, text=True)

    def wait_until_answering(self):
        """Waits until xscreensaver-command reaches the daemon. Now and then a daemon says it runs and never
        answers ("no screensaver is running"); one that has not answered after a while is started again,
        given twice as long each time, for up to twice WAIT_SECONDS."""
        answers = []

        def answered():
            answers[:] = [self.command("-version")]
            return answers[0].returncode == 0

        deadline = time.monotonic() + 2 * WAIT_SECONDS
        patience = WAIT_SECONDS / 4
        while not poll_until(answered, timeout=patience, interval=0.2):
            if time.monotonic() > deadline:
                said = (answers[0].stdout + answers[0].stderr).strip()
                fail(f"the daemon did not answer within {2 * WAIT_SECONDS} s (xscreensaver-command -version: "
                     f"status {answers[0].returncode}, {said!r}); its log: {self.read_log()}")
            print(f"the daemon has not answered in {patience:.0f} s; starting it again")
            self.stop()
            self.start()
            patience = min(2 * patience, max(deadline - time.monotonic(), 1))

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=WAIT_SECONDS)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def prepare(arguments, root):
    """The folder the daemon's user runs from: the program, the data and a home with the settings."""
    os.chmod(root, 0o755)
    program = os.path.join(root, "charveil")
    shutil.copy(arguments.charveil, program)
    data = os.path.join(root, "data")
    make_show(arguments.tool, data)
    home = os.path.join(root, "home")
    os.mkdir(home)
    with open(os.path.join(home, ".xscreensaver"), "w") as settings:
        settings.write("mode: one\nselected: 0\nlock: False\nsplash: False\nfade: False\nunfade: False\n"
                       "dpmsEnabled: False\ntimeout: 1:00:00\n"
                       f"programs: {program} --root --dir {data} \\n\n")
    for folder, _, files in os.walk(root):
        os.chmod(folder, 0o755)
        for name in files:
            os.chmod(os.path.join(folder, name), 0o755 if name == "charveil" else 0o644)
    if os.geteuid() == 0:
        os.chown(home, USER, USER)
        os.chown(os.path.join(home, ".xscreensaver"), USER, USER)
    return program, data, home


def main():
    arguments = program_arguments(__doc__)
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        fail("cannot become a child subreaper")

    # In /tmp, which every user can enter, whatever TMPDIR says.
    root = tempfile.mkdtemp(prefix="charveil-daemon-", dir="/tmp")
    daemon = None
    try:
        program, data, home = prepare(arguments, root)
        expected = numpy.asarray(Image.open(expected_intro_screen(arguments.tool, data)).convert("RGB"))
        with XvfbSession() as session:
            daemon = Daemon(dict(session.env, HOME=home), os.path.join(root, "daemon.log"))
            read_log, command = daemon.read_log, daemon.command
            daemon.wait_until_answering()
            print("the daemon answers")

            activated = time.monotonic()
            command("-activate")
            forked = poll_until(lambda: re.search(r'forked "[^"]*charveil[^"]*" in pid (\d+) on window (0x[0-9a-fA-F]+)',
                                                  read_log()))
            if forked is None:
                fail(f"the daemon did not start the saver within {WAIT_SECONDS} s; its log: {read_log()}")
            saver = int(forked.group(1))
            print(f"the daemon started the saver, pid {saver}, on window {forked.group(2)}")

            difference = wait_for_intro(session, saver, expected)
            print(f"first frame {time.monotonic() - activated:.2f} s after -activate")
            if difference:
                fail(f"{difference}; the log: {read_log()}")
            print("the saver's window shows the intro as the full-screen program does")

            lit = wait_for_cells(session)
            if lit is None:
                fail(f"no picture cells within {WAIT_SECONDS} s")
            print(f"picture cells shown: {lit} lit pixels outside the intro")

            deactivated = time.monotonic()
            command("-deactivate")
            ended = poll_until(lambda: not processes_running(program), interval=0.01)
            stopped = time.monotonic()
            if ended is None:
                fail(f"the saver still runs {WAIT_SECONDS} s after -deactivate: {processes_running(program)}")
            print(f"the saver ended {stopped - deactivated:.3f} s after -deactivate")
            spoken = [line for line in read_log().splitlines() if line.startswith("charveil:")]
            if spoken:
                fail(f"a normal stop wrote into the daemon's log: {spoken}")
            orphans = reap_children()
            for pid, status in orphans.items():
                if pid == saver and os.waitstatus_to_exitcode(status) != 0:
                    fail(f"the saver was orphaned and ended with status {os.waitstatus_to_exitcode(status)}")
            trouble = [line for line in read_log().splitlines()
                       if str(saver) in line and re.search(r"abnormally|signal|killed|crash", line)]
            if trouble:
                fail(f"the daemon reports the saver's end as: {trouble}")
            print("status 0 (the daemon's log reports no abnormal end); no saver process left")
    finally:
        if daemon is not None:
            daemon.stop()
        for pid in processes_running(os.path.join(root, "charveil")):
            os.kill(pid, signal.SIGKILL)
        reap_children()
        shutil.rmtree(root, ignore_errors=True)
    print("passed")


if __name__ == "__main__":
    main()
