#!/usr/bin/env python3
"""A photo on a FUSE file system that says it is 1 MiB but whose reads never
end (a network share gone wrong): the converter reads its size and no more,
and ends. Usage: endless_file_test.py CHARVEIL_TOOL FONT PICTURE.
Exits 77 (skipped) where no FUSE file system can be mounted."""
import errno
import os
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time

try:
    import fusepy
except ImportError:
    print("python3-fusepy is not installed: scripts/install-deps.sh")
    sys.exit(77)

SIZE = 1 << 20
CHUNK = 1 << 16  # the most the converter reads past what it needs, in one read


def jpeg_of(picture):
    """The colour plane of a picture file: a JPEG after the header and the glyph codes."""
    data = open(picture, "rb").read()
    width, height = struct.unpack_from("<hh", data, 6)
    return data[10 + width * height:]


class Endless(fusepy.Operations):
    """One file, photo.jpg: a JPEG, then zeros at every offset, for ever."""

    def __init__(self, jpeg):
        self.jpeg = jpeg
        self.served = 0
        self.guard = threading.Lock()

    def getattr(self, path, fh=None):
        now = time.time()
        if path == "/":
            return {"st_mode": stat.S_IFDIR | 0o755, "st_nlink": 2, "st_ctime": now, "st_mtime": now, "st_atime": now}
        if path == "/photo.jpg":
            return {"st_mode": stat.S_IFREG | 0o644, "st_nlink": 1, "st_size": SIZE, "st_ctime": now,
                    "st_mtime": now, "st_atime": now}
        raise fusepy.FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", "..", "photo.jpg"]

    def open(self, path, fi):
        fi.direct_io = True  # reads reach us past the size the file claims
        return 0

    def read(self, path, size, offset, fi):
        data = (self.jpeg[offset:offset + size] if offset < len(self.jpeg) else b"").ljust(size, b"\0")
        with self.guard:
            self.served += len(data)
        return data


def main():
    tool, font, picture = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as folder:
        mount = os.path.join(folder, "share")
        os.mkdir(mount)
        endless = Endless(jpeg_of(picture))
        server = threading.Thread(target=lambda: fusepy.FUSE(endless, mount, foreground=True, raw_fi=True,
                                                           direct_io=True), daemon=True)
        server.start()
        deadline = time.monotonic() + 60
        while not os.path.exists(os.path.join(mount, "photo.jpg")):
            if not server.is_alive() or time.monotonic() > deadline:
                print("no FUSE file system can be mounted here")
                sys.exit(77)
            time.sleep(0.05)
        try:
            run = subprocess.run([tool, "convert", os.path.join(mount, "photo.jpg"), "--font", font, "--out",
                                  os.path.join(folder, "out.asc"), "--fill-screen"], capture_output=True, text=True,
                                 timeout=60)
            print(f"converter status {run.returncode}, {endless.served} bytes read of a file of {SIZE}")
            print(run.stderr, end="")
            ok = run.returncode == 0 and endless.served <= SIZE + CHUNK
        except subprocess.TimeoutExpired:
            print(f"the converter was still reading after 60 s ({endless.served} bytes)")
            ok = False
        finally:
            subprocess.run(["fusermount", "-u", mount], check=False)
            server.join(timeout=60)
    sys.exit(0 if ok else 1)


main()
