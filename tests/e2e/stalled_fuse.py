"""A FUSE file system standing in for a network share whose server stopped answering: its top folder
answers and lists a few photos and a folder, and every other call (the status of an entry, a read) waits
forever. With "reads", the status of every entry answers too (the photos are files, the folder empty), and
only opening or reading a photo waits: the search finds the photos, their converter hangs. Each waiting
call's path goes as one line to the log. Root only (the mount call).

Usage: stalled_fuse.py MOUNTPOINT LOG [reads]
"""

import errno
import stat
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations


class Stalled(Operations):
    def __init__(self, log, reads_only):
        self.log = log
        self.reads_only = reads_only
        self.never = threading.Event()
        self.started = time.time()

    def stall(self, path):
        with open(self.log, "a") as out:
            out.write(path + "\n")
        self.never.wait()
        raise FuseOSError(errno.EIO)

    def getattr(self, path, fh=None):
        times = dict(st_uid=0, st_gid=0, st_mtime=self.started, st_ctime=self.started, st_atime=self.started)
        if path == "/" or (self.reads_only and path == "/2024"):
            return dict(times, st_mode=stat.S_IFDIR | 0o755, st_nlink=2, st_size=0)
        if self.reads_only and path in ("/a.jpg", "/b.jpg"):
            return dict(times, st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=100000)
        if self.reads_only:
            raise FuseOSError(errno.ENOENT)
        return self.stall(path)

    def readdir(self, path, fh):
        if path == "/":
            return [".", "..", "a.jpg", "b.jpg", "2024"]
        if self.reads_only and path == "/2024":
            return [".", ".."]
        return self.stall(path)

    def read(self, path, size, offset, fh):
        return self.stall(path)

    def open(self, path, flags):
        return self.stall(path)


def main():
    mountpoint, log = sys.argv[1:3]
    FUSE(Stalled(log, sys.argv[3:] == ["reads"]), mountpoint, foreground=True, nothreads=False, allow_other=True)


if __name__ == "__main__":
    main()
