#!/usr/bin/python3
"""Draws the images of our own making that the assets are made from.

usage: draw.py FONT.fnt OUTDIR

Writes into OUTDIR: intro.png (the 400 x 400 intro frame, with alpha),
banner.png, fractal.png and plasma.png (1024 x 768). Everything is computed
from fixed parameters, so the same inputs give the same bytes.
"""
import sys

import numpy as np
from PIL import Image, ImageFilter

SCREEN = (1024, 768)


def load_font(path):
    """Returns (glyph width, glyph height, ink[256][h][w] as bool)."""
    data = open(path, "rb").read()
    if data[0] != 0xAA:
        raise SystemExit(f"{path}: not a font file")
    gw, gh = data[2], data[3]
    w = int.from_bytes(data[4:8], "little", signed=True)
    h = int.from_bytes(data[8:12], "little", signed=True)
    strip = np.frombuffer(data[12:12 + w * h * 3], np.uint8).reshape(h, w, 3)
    strip = strip[::-1]  # rows are stored bottom-up
    ink = strip[:, :, 0] != 0
    glyphs = np.zeros((256, gh, gw), bool)
    for code in range(256):
        top, left = (code // 16) * gh, (code % 16) * gw
        glyphs[code] = ink[top:top + gh, left:left + gw]
    return gw, gh, glyphs


def text_mask(font, text, scale):
    """The text in the font's glyphs, each pixel a scale x scale square."""
    gw, gh, glyphs = font
    mask = np.concatenate([glyphs[ord(c)] for c in text], axis=1)
    return np.kron(mask, np.ones((scale, scale), bool))


def place(canvas_shape, mask, left, top):
    out = np.zeros(canvas_shape, bool)
    out[top:top + mask.shape[0], left:left + mask.shape[1]] = mask
    return out


def gradient(shape, top_rgb, bottom_rgb):
    t = np.linspace(0.0, 1.0, shape[0])[:, None, None]
    rgb = np.array(top_rgb, float) * (1 - t) + np.array(bottom_rgb, float) * t
    return np.broadcast_to(rgb, (shape[0], shape[1], 3))


def blur(mask, radius):
    image = Image.fromarray((mask * 255).astype(np.uint8))
    return np.asarray(image.filter(ImageFilter.GaussianBlur(radius)), float) / 255.0


def intro(font):
    """The name, large, with a soft shadow that lives in the alpha channel."""
    size = 400
    title = text_mask(font, "charveil", 5)
    tag = text_mask(font, "ascii art", 2)
    top = (size - title.shape[0] - 12 - tag.shape[0]) // 2
    title_mask = place((size, size), title, (size - title.shape[1]) // 2, top)
    tag_mask = place((size, size), tag, (size - tag.shape[1]) // 2, top + title.shape[0] + 12)
    letters = title_mask | tag_mask
    shadow = blur(np.roll(letters, (7, 7), axis=(0, 1)), 5) * 0.85

    colour = gradient((size, size), (255, 226, 120), (235, 90, 40))
    tag_colour = np.broadcast_to(np.array([150, 200, 255], float), (size, size, 3))
    shadow_colour = np.broadcast_to(np.array([40, 55, 100], float), (size, size, 3))
    rgb = np.where(title_mask[:, :, None], colour, np.where(tag_mask[:, :, None], tag_colour, shadow_colour))
    alpha = np.where(letters, 1.0, shadow)
    rgba = np.dstack([rgb, alpha * 255]).round().astype(np.uint8)
    return Image.fromarray(rgba, "RGBA")


def banner(font):
    """The name across the screen over bands of colour."""
    h, w = SCREEN[1], SCREEN[0]
    y, x = np.mgrid[0:h, 0:w].astype(float)
    hue = (x / w + y / (2 * h)) % 1.0
    bands = np.dstack([0.5 + 0.5 * np.cos(2 * np.pi * (hue + k / 3)) for k in range(3)])
    background = bands * (0.15 + 0.2 * (y / h))[:, :, None] * 255
    title = text_mask(font, "charveil", 14)
    mask = place((h, w), title, (w - title.shape[1]) // 2, (h - title.shape[0]) // 2)
    glow = blur(mask, 12)[:, :, None]
    top = (h - title.shape[0]) // 2
    letters = np.zeros((h, w, 3))
    letters[top:top + title.shape[0]] = gradient((title.shape[0], w), (255, 245, 170), (240, 80, 40))
    rgb = background * (1 - glow) + glow * 200
    rgb = np.where(mask[:, :, None], letters, rgb)
    return Image.fromarray(np.clip(rgb, 0, 255).round().astype(np.uint8), "RGB")


def fractal():
    """The Mandelbrot set around the seahorse valley, smoothly coloured."""
    w, h = SCREEN
    cx, cy, span = -0.7453, 0.1127, 0.0065
    x = np.linspace(cx - span, cx + span, w)
    y = np.linspace(cy - span * h / w, cy + span * h / w, h)
    c = x[None, :] + 1j * y[:, None]
    z = np.zeros_like(c)
    escape = np.zeros(c.shape, float)
    alive = np.ones(c.shape, bool)
    for i in range(400):
        z[alive] = z[alive] ** 2 + c[alive]
        out = alive & (np.abs(z) > 4.0)
        escape[out] = i + 1 - np.log2(np.log2(np.abs(z[out])))
        alive &= ~out
    t = np.sqrt(escape / 400.0)
    rgb = np.dstack([0.5 + 0.5 * np.cos(2 * np.pi * (3 * t + k)) for k in (0.0, 0.15, 0.35)])
    rgb *= np.clip(t * 6, 0, 1)[:, :, None]
    rgb[alive] = 0
    return Image.fromarray((rgb * 255).round().astype(np.uint8), "RGB")


def plasma():
    """Interfering sine waves through a rainbow palette."""
    w, h = SCREEN
    y, x = np.mgrid[0:h, 0:w].astype(float) / 64.0
    v = (np.sin(x * 1.3) + np.sin(y * 1.7 + 0.5) + np.sin((x + y) * 0.9)
         + np.sin(np.hypot(x - 8, y - 6) * 1.6))
    t = (v + 4) / 8
    rgb = np.dstack([0.5 + 0.5 * np.sin(2 * np.pi * (1.5 * t + k)) for k in (0.0, 1 / 3, 2 / 3)])
    return Image.fromarray((rgb * 255).round().astype(np.uint8), "RGB")


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    font = load_font(sys.argv[1])
    out = sys.argv[2]
    intro(font).save(f"{out}/intro.png")
    banner(font).save(f"{out}/banner.png")
    fractal().save(f"{out}/fractal.png")
    plasma().save(f"{out}/plasma.png")


if __name__ == "__main__":
    main()
