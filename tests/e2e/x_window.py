"""A plain X window of the test's own, made through libX11 with ctypes, for a saver to draw into."""

import ctypes
import ctypes.util

_xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XDefaultRootWindow.restype = ctypes.c_ulong
_xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_xlib.XCreateSimpleWindow.restype = ctypes.c_ulong
_xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
for _name in ("XMapWindow", "XDestroyWindow"):
    getattr(_xlib, _name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]


class XWindow:
    """A mapped, borderless width x height window at (x, y) of the root window, black, until destroy()."""

    def __init__(self, display, width, height, x=0, y=0):
        self.connection = _xlib.XOpenDisplay(display.encode())
        if not self.connection:
            raise RuntimeError(f"cannot open display {display}")
        self.id = _xlib.XCreateSimpleWindow(self.connection, _xlib.XDefaultRootWindow(self.connection),
                                            x, y, width, height, 0, 0, 0)
        _xlib.XMapWindow(self.connection, self.id)
        _xlib.XSync(self.connection, 0)
        self.x, self.y, self.width, self.height = x, y, width, height

    def destroy(self):
        if self.id:
            _xlib.XDestroyWindow(self.connection, self.id)
            _xlib.XSync(self.connection, 0)
            self.id = 0

    def close(self):
        if self.connection:
            _xlib.XCloseDisplay(self.connection)
            self.connection = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
