#!/usr/bin/env python3
"""A FUSE share whose photo cannot be looked up (a network share gone
silent): it holds every lookup of photo.jpg until its standard input is
closed, or for 90 s. Another file, ready, answers at once, to tell that the
share is mounted. It marks what it does as files in STATE: "holding" once a
lookup of the photo is held, "released" once one is let go.
Usage: stalled_lookup_server.py MOUNT STATE. Exits 77 where fusepy is
missing."""
import errno
import os
import stat
import sys
import threading

try:
    import fusepy
except ImportError:
    print("python3-fusepy is not installed: scripts/install-deps.sh")
    sys.exit(77)

HOLD_AT_MOST = 90  # s: the share never holds a lookup for ever


class Stalled(fusepy.Operations):
    def __init__(self, state, release):
        self.state = state
        self.release = release

    def mark(self, name):
        open(os.path.join(self.state, name), "w").close()

    def getattr(self, path, fh=None):
        if path == "/":
            return {"st_mode": stat.S_IFDIR | 0o755, "st_nlink": 2}
        if path == "/ready":
            return {"st_mode": stat.S_IFREG | 0o644, "st_nlink": 1, "st_size": 0}
        if path == "/photo.jpg":
            self.mark("holding")
            self.release.wait(HOLD_AT_MOST)
            self.mark("released")
        raise fusepy.FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", "..", "ready", "photo.jpg"]


def main():
    mount, state = sys.argv[1:3]
    release = threading.Event()

    def wait_for_release():
        sys.stdin.buffer.read()
        release.set()

    threading.Thread(target=wait_for_release, daemon=True).start()
    # Answers each request on a thread of its own, so that a held lookup
    # holds no other; ends, unmounting, on SIGTERM.
    fusepy.FUSE(Stalled(state, release), mount, foreground=True, attr_timeout=0, entry_timeout=0)


main()
