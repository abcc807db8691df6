#!/usr/bin/env python3
"""Runs a command inside a private Wine session: a private X server of
1920 x 1080 and a Wine prefix made afresh for this run, with a persistent wine server so that each
Windows program starts quickly.

  wine_session.py --prefix DIR -- COMMAND...

The prefix is DIR (removed and made again). The command sees DISPLAY,
WINEPREFIX, WINEDEBUG and WINEDLLOVERRIDES; its status is the session's.
Only the X server and the wine server started here are stopped, the X server
by its process id and the wine server through its own prefix.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from xvfb_session import XvfbSession  # noqa: E402

PREFIX_SECONDS = 300
# The private X server's screen, a common desktop's: it lists no other mode, not even 1024 x 768.
DISPLAY_SIZE = (1920, 1080)
COMMAND_SECONDS = 5400


def wine_environment(base, prefix):
    return dict(base, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all",
                WINEDLLOVERRIDES="mscoree,mshtml=")


def make_prefix(env, prefix):
    if os.path.exists(prefix):
        shutil.rmtree(prefix)
    started = time.monotonic()
    subprocess.run(["timeout", str(PREFIX_SECONDS), "wine", "wineboot", "-i"], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Unmanaged windows: with a window manager's part played by Wine, a
    # window takes about two seconds to close.
    subprocess.run(["timeout", str(PREFIX_SECONDS), "wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver",
                    "/v", "Managed", "/d", "N", "/f"], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["timeout", str(PREFIX_SECONDS), "wineserver", "-w"], env=env, check=True)
    print(f"wine_session: prefix {prefix} made in {time.monotonic() - started:.1f} s", flush=True)


def start_wine(env):
    """A persistent wine server for the prefix of `env`, and Wine's own background processes (services,
    device drivers, the desktop), which start with the first program and outlive it: started here, they
    hold no pipe of a test open. Returns the server, for stop_wine."""
    server = subprocess.Popen(["wineserver", "-p", "-f"], env=env)
    subprocess.run(["timeout", str(PREFIX_SECONDS), "wine", "cmd", "/c", "exit"], env=env, check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return server


def stop_wine(env, server):
    """Ends every Windows program of the prefix of `env` and its wine server."""
    subprocess.run(["timeout", "60", "wineserver", "-k"], env=env)
    if server is not None:
        try:
            server.wait(timeout=60)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    arguments = parser.parse_args()
    command = arguments.command[1:] if arguments.command[:1] == ["--"] else arguments.command
    if not command:
        parser.error("no command given")
    prefix = os.path.abspath(arguments.prefix)

    with XvfbSession(width=DISPLAY_SIZE[0], height=DISPLAY_SIZE[1], reset_when_idle=True) as session:
        env = wine_environment(session.env, prefix)
        server = None
        try:
            make_prefix(env, prefix)
            server = start_wine(env)
            status = subprocess.run(["timeout", str(COMMAND_SECONDS), *command], env=env).returncode
        finally:
            stop_wine(env, server)
    sys.exit(status)


if __name__ == "__main__":
    main()
