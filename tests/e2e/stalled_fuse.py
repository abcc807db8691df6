"""A FUSE file system standing in for a network share whose server stopped answering: its top folder
answers and lists a few photos and a folder, and every other call (the status of an entry, a read) waits
forever; with "all", so does the status of the top folder itself. With "reads", the status of every entry answers too (the photos are files, the folder empty), and
only opening or reading a photo waits: the search finds the photos, their converter hangs. With "cache
CALL", a folder kept in memory that works as a cache folder does, until CALL (create, rename, open,
unlink) is made on one of the show's own files, which then waits forever. Each waiting call's path goes
as one line to the log. Root only (the mount call).

Usage: stalled_fuse.py MOUNTPOINT LOG [all | reads | cache CALL]
"""

import errno
import os
import re
import stat
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations


class Stalled(Operations):
    def __init__(self, log, mode):
        self.log = log
        self.reads_only = mode == "reads"
        self.top_too = mode == "all"
        self.never = threading.Event()
        self.started = time.time()

    def stall(self, path):
        with open(self.log, "a") as out:
            out.write(path + "\n")
        self.never.wait()
        raise FuseOSError(errno.EIO)

    def getattr(self, path, fh=None):
        times = dict(st_uid=0, st_gid=0, st_mtime=self.started, st_ctime=self.started, st_atime=self.started)
        if (path == "/" and not self.top_too) or (self.reads_only and path == "/2024"):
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


class StalledCache(Operations):
    """Folders and files in memory, owned by root; the call `stalled` on a file of the show's own names
    (16 hex digits, then .asc, .failed or .NONCE.tmp; an open, on a picture) waits forever, any other call
    answers."""

    OURS = re.compile(r"^[0-9a-f]{16}(\.asc|\.failed|\.[0-9a-f]{16}\.tmp)$")

    def __init__(self, log, stalled):
        self.log = log
        self.stalled = stalled
        self.never = threading.Event()
        self.mutex = threading.Lock()
        now = time.time()
        self.nodes = {"/": dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, st_size=0, st_uid=0, st_gid=0,
                                st_mtime=now, st_ctime=now, st_atime=now)}
        self.data = {}

    def check(self, call, path):
        # The converter opens its temporary file: only the show opens pictures.
        if call == "open" and not path.endswith(".asc"):
            return
        if call == self.stalled and self.OURS.match(os.path.basename(path)):
            with open(self.log, "a") as out:
                out.write(f"{call} {path}\n")
            self.never.wait()
            raise FuseOSError(errno.EIO)

    def node(self, path):
        if path not in self.nodes:
            raise FuseOSError(errno.ENOENT)
        return self.nodes[path]

    def getattr(self, path, fh=None):
        with self.mutex:
            return dict(self.node(path))

    def readdir(self, path, fh):
        with self.mutex:
            prefix = path.rstrip("/") + "/"
            return [".", ".."] + [name[len(prefix):] for name in self.nodes
                                  if name.startswith(prefix) and "/" not in name[len(prefix):] and name != "/"]

    def make(self, path, mode):
        if path in self.nodes:
            raise FuseOSError(errno.EEXIST)
        now = time.time()
        self.nodes[path] = dict(st_mode=mode, st_nlink=1, st_size=0, st_uid=0, st_gid=0,
                                st_mtime=now, st_ctime=now, st_atime=now)

    def mkdir(self, path, mode):
        with self.mutex:
            self.make(path, stat.S_IFDIR | mode)

    def chmod(self, path, mode):
        with self.mutex:
            node = self.node(path)
            node["st_mode"] = stat.S_IFMT(node["st_mode"]) | stat.S_IMODE(mode)

    def chown(self, path, uid, gid):
        pass

    def create(self, path, mode, fi=None):
        self.check("create", path)
        with self.mutex:
            self.make(path, stat.S_IFREG | stat.S_IMODE(mode))
            self.data[path] = bytearray()
        return 0

    def open(self, path, flags):
        self.check("open", path)
        with self.mutex:
            self.node(path)
        return 0

    def read(self, path, size, offset, fh):
        with self.mutex:
            return bytes(self.data.get(path, b"")[offset:offset + size])

    def write(self, path, data, offset, fh):
        with self.mutex:
            content = self.data.setdefault(path, bytearray())
            if len(content) < offset:
                content.extend(bytes(offset - len(content)))
            content[offset:offset + len(data)] = data
            self.node(path)["st_size"] = len(content)
        return len(data)

    def truncate(self, path, length, fh=None):
        with self.mutex:
            content = self.data.setdefault(path, bytearray())
            del content[length:]
            content.extend(bytes(length - len(content)))
            self.node(path)["st_size"] = length

    def unlink(self, path):
        self.check("unlink", path)
        with self.mutex:
            self.node(path)
            del self.nodes[path]
            self.data.pop(path, None)

    def rmdir(self, path):
        with self.mutex:
            self.node(path)
            del self.nodes[path]

    def rename(self, old, new):
        self.check("rename", new)
        with self.mutex:
            self.nodes[new] = self.node(old)
            del self.nodes[old]
            if old in self.data:
                self.data[new] = self.data.pop(old)

    def utimens(self, path, times=None):
        with self.mutex:
            node = self.node(path)
            node["st_atime"], node["st_mtime"] = times or (time.time(), time.time())

    def statfs(self, path):
        return dict(f_bsize=4096, f_frsize=4096, f_blocks=1 << 20, f_bfree=1 << 19, f_bavail=1 << 19,
                    f_files=1 << 16, f_ffree=1 << 15, f_favail=1 << 15, f_namemax=255)


def main():
    mountpoint, log = sys.argv[1:3]
    if sys.argv[3:4] == ["cache"]:
        # Every lookup reaches the server: a file's status is never taken from the kernel's memory.
        FUSE(StalledCache(log, sys.argv[4]), mountpoint, foreground=True, nothreads=False, allow_other=True,
             attr_timeout=0, entry_timeout=0)
    else:
        FUSE(Stalled(log, sys.argv[3] if len(sys.argv) > 3 else ""), mountpoint, foreground=True, nothreads=False,
             allow_other=True)


if __name__ == "__main__":
    main()
