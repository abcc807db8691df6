"""ScreenSampler: the X screen read many times a second, with Xlib's XGetImage through ctypes (xwd, a
program started for each picture, takes longer than the 10 ms between samples)."""

import ctypes
import ctypes.util

import numpy

Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as they are read here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class ScreenSampler:
    """The whole screen of `display` (":N") as height x width x 3 R, G, B; None when the server refused
    (a read while the screen changes its size)."""

    def __init__(self, display):
        self.xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XDisplayWidth.argtypes = self.xlib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xlib.XGetImage.restype = ctypes.POINTER(XImage)
        self.xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.xlib.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        self.xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # An X error would otherwise end the test's own process.
        self.handler = ERROR_HANDLER(lambda _display, _event: 0)
        self.xlib.XSetErrorHandler(self.handler)
        self.display = self.xlib.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError(f"cannot open the display {display}")
        self.root = self.xlib.XDefaultRootWindow(self.display)

    def grab(self):
        width = self.xlib.XDisplayWidth(self.display, 0)
        height = self.xlib.XDisplayHeight(self.display, 0)
        image = self.xlib.XGetImage(self.display, self.root, 0, 0, width, height, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        try:
            header = image.contents
            if header.bits_per_pixel != 32:
                raise RuntimeError(f"a screen of {header.bits_per_pixel} bits per pixel")
            raw = ctypes.string_at(header.data, header.bytes_per_line * header.height)
            rows = numpy.frombuffer(raw, dtype=numpy.uint8).reshape(header.height, header.bytes_per_line)
            # 24-bit TrueColor in 32-bit pixels, least significant byte first: blue, green, red, unused.
            return rows[:, :header.width * 4].reshape(header.height, header.width, 4)[:, :, 2::-1]
        finally:
            self.xlib.XDestroyImage(image)

    def close(self):
        self.xlib.XCloseDisplay(self.display)
