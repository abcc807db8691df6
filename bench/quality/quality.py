#!/usr/bin/python3
"""Compares charveil-tool convert with the character-art converters of Debian.

usage: bench/quality/quality.py PATH/TO/charveil-tool [FONT.fnt]

Every tool converts the same images to the same grid (the grid our convert
chooses by default) with printable ASCII in the foreground on black:
  ours   charveil-tool convert (default glyph set, printable ASCII)
  jp2a   jp2a --colors --color-depth=24
  img2txt (caca-utils) img2txt -f ansi (its background colours are dropped)
  chafa  chafa --symbols ascii --fg-only --colors full
Each result is drawn with our font exactly as the screensaver draws a cell
(the glyph's ink in the cell colour, background black) and compared with the
source scaled to the same pixel size: SSIM on luma (higher is better) and the
mean CIEDE2000 difference between the mean colours of each cell (lower is
better). jp2a, caca-utils and chafa are installed with apt when missing.
"""
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image
from skimage.color import deltaE_ciede2000, rgb2lab
from skimage.metrics import structural_similarity

SKIMAGE_DATA = "/usr/lib/python3/dist-packages/skimage/data"
IMAGES = ["astronaut.png", "chelsea.png", "coffee.png", "coins.png", "camera.png", "hubble_deep_field.jpg",
          "retina.jpg", "ihc.png"]
PACKAGES = {"jp2a": "jp2a", "img2txt": "caca-utils", "chafa": "chafa"}

# The 16 colours of a text console, for img2txt's 16-colour output.
CONSOLE = [(0, 0, 0), (170, 0, 0), (0, 170, 0), (170, 85, 0), (0, 0, 170), (170, 0, 170), (0, 170, 170),
           (170, 170, 170), (85, 85, 85), (255, 85, 85), (85, 255, 85), (255, 255, 85), (85, 85, 255),
           (255, 85, 255), (85, 255, 255), (255, 255, 255)]
DEFAULT_FG = (170, 170, 170)


def ensure_tools():
    missing = sorted({pkg for cmd, pkg in PACKAGES.items() if shutil.which(cmd) is None})
    if missing:
        print("installing " + " ".join(missing), file=sys.stderr)
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends"] + missing,
                       check=True, env=env, stdout=subprocess.DEVNULL)


def load_font(path):
    data = open(path, "rb").read()
    gw, gh = data[2], data[3]
    w = int.from_bytes(data[4:8], "little", signed=True)
    h = int.from_bytes(data[8:12], "little", signed=True)
    strip = np.frombuffer(data[12:12 + w * h * 3], np.uint8).reshape(h, w, 3)[::-1]
    ink = strip[:, :, 0] != 0  # the blue byte decides, as in DrawGlyph
    glyphs = np.zeros((256, gh, gw), bool)
    for code in range(256):
        top, left = (code // 16) * gh, (code % 16) * gw
        glyphs[code] = ink[top:top + gh, left:left + gw]
    return glyphs


def load_picture(path):
    """(codes[H][W], colours[H][W][3]) of a picture file."""
    data = open(path, "rb").read()
    w = int.from_bytes(data[6:8], "little", signed=True)
    h = int.from_bytes(data[8:10], "little", signed=True)
    codes = np.frombuffer(data[10:10 + w * h], np.uint8).reshape(h, w)
    plane = Image.open(io.BytesIO(data[10 + w * h:])).convert("RGB")
    return codes, np.asarray(plane, np.uint8)


def draw(glyphs, codes, colours):
    """Every cell drawn as the screensaver draws it."""
    rows, columns = codes.shape
    gh, gw = glyphs.shape[1:]
    ink = glyphs[codes]  # rows x columns x gh x gw
    image = ink[:, :, :, :, None] * colours[:, :, None, None, :].astype(np.uint16)
    return image.transpose(0, 2, 1, 3, 4).reshape(rows * gh, columns * gw, 3).astype(np.uint8)


SGR = re.compile(r"\x1b\[([0-9;]*)m")


def parse_ansi(text, columns, rows):
    """Glyph codes and foreground colours of ANSI-coloured text; anything
    past the grid is cut, anything missing is blank."""
    codes = np.full((rows, columns), 32, np.uint8)
    colours = np.zeros((rows, columns, 3), np.uint8)
    lines = text.replace("\r", "").split("\n")
    fg, bright = DEFAULT_FG, False
    basic = None
    for r, line in enumerate(lines[:rows]):
        c = 0
        at = 0
        while at < len(line):
            m = SGR.match(line, at)
            if m:
                params = [int(p) if p else 0 for p in m.group(1).split(";")] if m.group(1) else [0]
                i = 0
                while i < len(params):
                    p = params[i]
                    if p == 0:
                        fg, bright, basic = DEFAULT_FG, False, None
                    elif p == 1:
                        bright = True
                    elif 30 <= p <= 37:
                        basic = p - 30
                    elif 90 <= p <= 97:
                        basic = p - 90 + 8
                    elif p == 39:
                        fg, basic = DEFAULT_FG, None
                    elif p == 38 and i + 4 < len(params) and params[i + 1] == 2:
                        fg, basic = tuple(params[i + 2:i + 5]), None
                        i += 4
                    elif p == 38 and i + 2 < len(params) and params[i + 1] == 5:
                        n = params[i + 2]
                        fg = CONSOLE[n] if n < 16 else xterm256(n)
                        basic = None
                        i += 2
                    i += 1
                at = m.end()
                continue
            ch = line[at]
            at += 1
            if c < columns:
                code = ord(ch)
                codes[r, c] = code if 32 <= code <= 126 else 32
                colour = fg
                if basic is not None:
                    colour = CONSOLE[basic + 8 if bright and basic < 8 else basic]
                colours[r, c] = colour
            c += 1
    return codes, colours


def xterm256(n):
    if n >= 232:
        v = 8 + 10 * (n - 232)
        return (v, v, v)
    n -= 16
    steps = [0, 95, 135, 175, 215, 255]
    return (steps[n // 36], steps[n // 6 % 6], steps[n % 6])


def luma(rgb):
    return rgb[:, :, 0] * 0.299 + rgb[:, :, 1] * 0.587 + rgb[:, :, 2] * 0.114


def cell_means(rgb, gh, gw):
    rows, columns = rgb.shape[0] // gh, rgb.shape[1] // gw
    return rgb.reshape(rows, gh, columns, gw, 3).astype(float).mean(axis=(1, 3))


def score(render, reference, gh, gw):
    ssim = structural_similarity(luma(render.astype(float)), luma(reference.astype(float)), data_range=255.0)
    a = rgb2lab(cell_means(render, gh, gw) / 255.0)
    b = rgb2lab(cell_means(reference, gh, gw) / 255.0)
    return ssim, float(deltaE_ciede2000(a, b).mean())


def run(args):
    return subprocess.run(args, check=True, capture_output=True, text=True, errors="replace").stdout


def main():
    if len(sys.argv) not in (2, 3):
        raise SystemExit(__doc__)
    tool = os.path.abspath(sys.argv[1])
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    font_path = sys.argv[2] if len(sys.argv) == 3 else os.path.join(root, "assets", "f001.fnt")
    ensure_tools()
    glyphs = load_font(font_path)
    gh, gw = glyphs.shape[1:]
    tools = ["ours", "jp2a", "img2txt", "chafa"]
    results = {t: [] for t in tools}
    with tempfile.TemporaryDirectory() as work:
        for k, name in enumerate(IMAGES):
            source = Image.open(os.path.join(SKIMAGE_DATA, name)).convert("RGB")
            png = os.path.join(work, "source.png")
            source.save(png)
            asc = os.path.join(work, "ours.asc")
            grid = run([tool, "convert", png, "--font", font_path, "--out", asc])
            columns, rows = (int(v) for v in re.findall(r"\d+", grid))
            reference = np.asarray(source.resize((columns * gw, rows * gh), Image.BOX))

            codes, colours = load_picture(asc)
            ours = draw(glyphs, codes, colours)
            if k == 0:
                # The drawing here must be the screensaver's own.
                shown = os.path.join(work, "shown.png")
                run([tool, "render", "--font", font_path, "--picture", asc, "--effect", "4", "--until-complete",
                     "--out", shown])
                screen = np.asarray(Image.open(shown).convert("RGB"))[:rows * gh, :columns * gw]
                if not np.array_equal(screen, ours):
                    raise SystemExit("the drawing here differs from charveil-tool render")
            outputs = {
                "ours": ours,
                "jp2a": run(["jp2a", "--colors", "--color-depth=24", f"--width={columns}", f"--height={rows}",
                             png]),
                "img2txt": run(["img2txt", "-W", str(columns), "-H", str(rows), "-f", "ansi", png]),
                "chafa": run(["chafa", "--symbols", "ascii", "--fg-only", "--colors", "full", "--stretch",
                              "--size", f"{columns}x{rows}", "--animate", "off", png]),
            }
            for t in tools:
                render = outputs[t] if t == "ours" else draw(glyphs, *parse_ansi(outputs[t], columns, rows))
                results[t].append(score(render, reference, gh, gw))
            print(f"{name:24s} {columns}x{rows}: " + "  ".join(
                f"{t} {results[t][-1][0]:.3f}/{results[t][-1][1]:.1f}" for t in tools))

    print()
    print(f"{len(IMAGES)} images, font {gw}x{gh}, every tool printable ASCII in the foreground on black")
    print(f"{'tool':10s} {'SSIM (luma)':>12s} {'CIEDE2000/cell':>15s}")
    for t in tools:
        s = np.mean([r[0] for r in results[t]])
        e = np.mean([r[1] for r in results[t]])
        print(f"{t:10s} {s:12.3f} {e:15.2f}")


if __name__ == "__main__":
    main()
