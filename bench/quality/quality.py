#!/usr/bin/python3
"""Compares charveil-tool convert with the character-art converters of Debian.

usage: bench/quality/quality.py PATH/TO/charveil-tool [FONT.fnt] [--training]
                                [--old LABEL=PATH/TO/charveil-tool ...]

--training  scores the training photos instead of the benchmark's; the
            distance method's weights are tuned on those, never on the
            benchmark set (bench/quality/README.md).
--old       adds another build's --method distance under LABEL (an earlier
            version of the method, to compare with).

Every tool converts the same images to the same grid (the grid our convert
chooses by default) with printable ASCII in the foreground on black:
  distance  charveil-tool convert --method distance (the default)
  pixel     charveil-tool convert --method pixel
  jp2a      jp2a --colors --color-depth=24
  img2txt   (caca-utils) img2txt -f ansi (its background colours are dropped)
  chafa     chafa --symbols ascii --fg-only --colors full
  chafa+bdf the same told our font's glyph shapes: --glyph-file with a BDF
            of the font's printable ASCII that this script writes
Each result is drawn with our font exactly as the screensaver draws a cell
(the glyph's ink in the cell colour, background black) and scored against
the source:
  dist SSIM  what the eye sees from a few steps back: the source resized to
             the picture's pixel size (Lanczos) and the drawing (black beyond
             the picture) both blurred in linear light by a Gaussian of
             sigma 2.5 px (zero padding, cut at 4 sigma), back in sRGB, then
             luma SSIM with a Gaussian window of sigma 1.5, K1 0.01, K2 0.03,
             range 255 and population covariance. Higher is better.
  full SSIM  luma SSIM pixel for pixel against the source box-resized to the
             picture's pixel size (7 x 7 window). Higher is better.
  MS-SSIM    multi-scale SSIM (Wang, Simoncelli & Bovik 2003) of luma
             0.299 R + 0.587 G + 0.114 B against the source box-resized to
             the picture's pixel size: five scales, each the 2 x 2 means of
             the one before; Gaussian window sigma 1.5 (cut at 3.5 sigma,
             the border it cannot cover left out), K1 0.01, K2 0.03, range
             255; contrast-structure as the mean over the image at scales
             1-4, luminance x contrast-structure (the SSIM map's mean) at
             scale 5, weighted 0.0448 0.2856 0.3001 0.2363 0.1333. A mean
             below 0 counts as 0. Higher is better; it sees the glyphs'
             shapes as well as the tones.
  dE cell    mean CIEDE2000 difference between the linear-light mean colours
             of each cell of the drawing and of the source. Lower is better.
  flat diff  among pairs of 4-neighbour cells over a flat, not black part of
             the source (luma spread over both cells below 3 of 255, mean
             above 16), the share that show different glyphs. Lower is calmer.
  entropy    Shannon entropy of the picture's glyph codes, bits: near 0 for
             a field of one glyph. Higher is more varied.
  time       seconds per conversion (the whole process, on all cores as convert
             uses them by default), ours only.
The summary gives geometric means over the images (arithmetic means for
flat diff and entropy, which can be 0). jp2a, caca-utils and chafa must be installed
(apt-get install jp2a caca-utils chafa).
"""
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image
from scipy.ndimage import gaussian_filter
from skimage.color import deltaE_ciede2000, rgb2lab
from skimage.metrics import structural_similarity

SKIMAGE_DATA = "/usr/lib/python3/dist-packages/skimage/data"
IMAGES = ["astronaut.png", "chelsea.png", "coffee.png", "coins.png", "camera.png", "hubble_deep_field.jpg",
          "retina.jpg", "ihc.png"]
# Photos the method's weights are tuned on, none of them in IMAGES.
TRAINING = ["rocket.jpg", "motorcycle_left.png", "moon.png", "brick.png", "page.png", "grass.png",
            "microaneurysms.png", "color.png"]
PACKAGES = {"jp2a": "jp2a", "img2txt": "caca-utils", "chafa": "chafa"}

# The 16 colours of a text console, for img2txt's 16-colour output.
CONSOLE = [(0, 0, 0), (170, 0, 0), (0, 170, 0), (170, 85, 0), (0, 0, 170), (170, 0, 170), (0, 170, 170),
           (170, 170, 170), (85, 85, 85), (255, 85, 85), (85, 255, 85), (255, 255, 85), (85, 85, 255),
           (255, 85, 255), (85, 255, 255), (255, 255, 255)]
DEFAULT_FG = (170, 170, 170)


def check_tools():
    missing = sorted({pkg for cmd, pkg in PACKAGES.items() if shutil.which(cmd) is None})
    if missing:
        raise SystemExit("quality.py: missing " + " ".join(missing) + " (apt-get install " + " ".join(missing) + ")")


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


def write_bdf(glyphs, path):
    """The font's printable ASCII as a BDF font, ink as set bits."""
    gh, gw = glyphs.shape[1:]
    row_bytes = (gw + 7) // 8
    lines = ["STARTFONT 2.1", f"FONT -charveil-font-medium-r-normal--{gh}-{gh * 10}-75-75-c-{gw * 10}-iso10646-1",
             f"SIZE {gh} 75 75", f"FONTBOUNDINGBOX {gw} {gh} 0 0", "STARTPROPERTIES 6", f"FONT_ASCENT {gh}",
             "FONT_DESCENT 0", f"PIXEL_SIZE {gh}", 'CHARSET_REGISTRY "ISO10646"', 'CHARSET_ENCODING "1"',
             'SPACING "C"', "ENDPROPERTIES", "CHARS 95"]
    for code in range(32, 127):
        lines += [f"STARTCHAR U+{code:04X}", f"ENCODING {code}", f"SWIDTH {1000 * gw // gh} 0", f"DWIDTH {gw} 0",
                  f"BBX {gw} {gh} 0 0", "BITMAP"]
        for y in range(gh):
            bits = 0
            for x in range(gw):
                if glyphs[code, y, x]:
                    bits |= 1 << (row_bytes * 8 - 1 - x)
            lines.append(f"{bits:0{row_bytes * 2}X}")
        lines.append("ENDCHAR")
    lines.append("ENDFONT")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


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


def to_linear(srgb):
    c = srgb / 255.0
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def to_srgb(linear):
    t = np.clip(linear, 0.0, 1.0)
    return 255.0 * np.where(t <= 0.0031308, t * 12.92, 1.055 * t ** (1 / 2.4) - 0.055)


def seen_from_afar(srgb):
    """The image blurred as the eye blurs it from a few steps back."""
    linear = to_linear(srgb.astype(float))
    blurred = np.stack([gaussian_filter(linear[:, :, c], 2.5, mode="constant", cval=0.0, truncate=4.0)
                        for c in range(3)], axis=2)
    return to_srgb(blurred)


def cell_means(rgb, gh, gw):
    rows, columns = rgb.shape[0] // gh, rgb.shape[1] // gw
    return rgb.reshape(rows, gh, columns, gw, -1).astype(float).mean(axis=(1, 3))


def flat_pairs(reference, gh, gw):
    """Masks of the horizontal and vertical neighbour pairs over flat, lit areas."""
    y = luma(reference.astype(float))
    rows, columns = y.shape[0] // gh, y.shape[1] // gw
    cells = y[:rows * gh, :columns * gw].reshape(rows, gh, columns, gw)
    mean = cells.mean(axis=(1, 3))
    square = (cells ** 2).mean(axis=(1, 3))

    def flat(a, b):
        m = (mean[a] + mean[b]) / 2
        spread = np.sqrt(np.maximum((square[a] + square[b]) / 2 - m * m, 0))
        return (spread < 3.0) & (m > 16)

    across = flat((slice(None), slice(0, -1)), (slice(None), slice(1, None)))
    down = flat((slice(0, -1), slice(None)), (slice(1, None), slice(None)))
    return across, down


MS_WEIGHTS = [0.0448, 0.2856, 0.3001, 0.2363, 0.1333]


def ssim_parts(x, y):
    """Means over the image of the luminance x contrast-structure and of the
    contrast-structure terms of SSIM, Gaussian window sigma 1.5."""
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2

    def blur(v):
        return gaussian_filter(v, 1.5, truncate=3.5)

    mx, my = blur(x), blur(y)
    vx = blur(x * x) - mx * mx
    vy = blur(y * y) - my * my
    cov = blur(x * y) - mx * my
    cs = (2 * cov + c2) / (vx + vy + c2)
    lum = (2 * mx * my + c1) / (mx * mx + my * my + c1)
    pad = 5  # the window's radius: the border it cannot cover
    inner = (slice(pad, -pad), slice(pad, -pad))
    return float((lum * cs)[inner].mean()), float(cs[inner].mean())


def ms_ssim(x, y):
    value = 1.0
    for scale, weight in enumerate(MS_WEIGHTS):
        both, cs = ssim_parts(x, y)
        value *= max(both if scale == len(MS_WEIGHTS) - 1 else cs, 0.0) ** weight
        h, w = x.shape[0] // 2 * 2, x.shape[1] // 2 * 2
        x = x[:h, :w].reshape(h // 2, 2, w // 2, 2).mean(axis=(1, 3))
        y = y[:h, :w].reshape(h // 2, 2, w // 2, 2).mean(axis=(1, 3))
    return value


def glyph_entropy(codes):
    counts = np.bincount(codes.ravel(), minlength=256)
    p = counts[counts > 0] / codes.size
    return float(-(p * np.log2(p)).sum())


def score(render, codes, box_reference, lanczos_reference, gh, gw):
    multi = ms_ssim(luma(render.astype(float)), luma(box_reference.astype(float)))
    full = structural_similarity(luma(render.astype(float)), luma(box_reference.astype(float)), data_range=255.0)
    distance = structural_similarity(luma(seen_from_afar(render)), luma(seen_from_afar(lanczos_reference)),
                                     data_range=255.0, gaussian_weights=True, sigma=1.5,
                                     use_sample_covariance=False, K1=0.01, K2=0.03)
    mean_render = to_srgb(cell_means(to_linear(render.astype(float)), gh, gw)) / 255.0
    mean_source = to_srgb(cell_means(to_linear(box_reference.astype(float)), gh, gw)) / 255.0
    delta = float(deltaE_ciede2000(rgb2lab(mean_render), rgb2lab(mean_source)).mean())
    across, down = flat_pairs(box_reference, gh, gw)
    differ = np.concatenate([(codes[:, :-1] != codes[:, 1:])[across], (codes[:-1, :] != codes[1:, :])[down]])
    share = float(differ.mean()) if differ.size else 0.0
    return {"MS-SSIM": multi, "dist SSIM": distance, "full SSIM": full, "dE cell": delta, "flat diff": share,
            "entropy": glyph_entropy(codes)}


def geometric_mean(values):
    values = np.asarray(values, float)
    if np.any(values <= 0):
        return float("nan")
    return float(np.exp(np.log(values).mean()))


def run(args):
    return subprocess.run(args, check=True, capture_output=True, text=True, errors="replace").stdout


METRICS = ["MS-SSIM", "dist SSIM", "full SSIM", "dE cell", "flat diff", "entropy", "time"]
ARITHMETIC = {"flat diff", "entropy"}


def parse_arguments(argv):
    positional, training, old = [], False, {}
    at = 0
    while at < len(argv):
        if argv[at] == "--training":
            training = True
        elif argv[at] == "--old" and at + 1 < len(argv) and "=" in argv[at + 1]:
            label, path = argv[at + 1].split("=", 1)
            old[label] = os.path.abspath(path)
            at += 1
        elif argv[at].startswith("-"):
            raise SystemExit(__doc__)
        else:
            positional.append(argv[at])
        at += 1
    if len(positional) not in (1, 2):
        raise SystemExit(__doc__)
    return positional, training, old


def main():
    positional, training, old = parse_arguments(sys.argv[1:])
    tool = os.path.abspath(positional[0])
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    font_path = positional[1] if len(positional) == 2 else os.path.join(root, "assets", "f001.fnt")
    images = TRAINING if training else IMAGES
    check_tools()
    glyphs = load_font(font_path)
    gh, gw = glyphs.shape[1:]
    ours = ["distance", "pixel"] + list(old)
    tools = ours + ["jp2a", "img2txt", "chafa", "chafa+bdf"]
    results = {t: [] for t in tools}
    with tempfile.TemporaryDirectory() as work:
        bdf = os.path.join(work, "font.bdf")
        write_bdf(glyphs, bdf)
        for k, name in enumerate(images):
            source = Image.open(os.path.join(SKIMAGE_DATA, name)).convert("RGB")
            png = os.path.join(work, "source.png")
            source.save(png)
            pictures, seconds = {}, {}
            for method in ours:
                asc = os.path.join(work, method + ".asc")
                start = time.perf_counter()
                grid = run([old.get(method, tool), "convert", png, "--font", font_path, "--out", asc, "--method",
                            method if method in ("distance", "pixel") else "distance"])
                seconds[method] = time.perf_counter() - start
                pictures[method] = load_picture(asc)
            columns, rows = (int(v) for v in re.findall(r"\d+", grid))
            size = (columns * gw, rows * gh)
            box_reference = np.asarray(source.resize(size, Image.BOX))
            lanczos_reference = np.asarray(source.resize(size, Image.LANCZOS))

            drawn = {m: (pictures[m][0], draw(glyphs, *pictures[m])) for m in ours}
            if k == 0:
                # The drawing here must be the screensaver's own.
                shown = os.path.join(work, "shown.png")
                run([tool, "render", "--font", font_path, "--picture", os.path.join(work, "distance.asc"),
                     "--effect", "4", "--until-complete", "--out", shown])
                screen = np.asarray(Image.open(shown).convert("RGB"))[:rows * gh, :columns * gw]
                if not np.array_equal(screen, drawn["distance"][1]):
                    raise SystemExit("the drawing here differs from charveil-tool render")
            chafa = ["chafa", "--symbols", "ascii", "--fg-only", "--colors", "full", "--stretch", "--size",
                     f"{columns}x{rows}", "--animate", "off"]
            texts = {
                "jp2a": run(["jp2a", "--colors", "--color-depth=24", f"--width={columns}", f"--height={rows}",
                             png]),
                "img2txt": run(["img2txt", "-W", str(columns), "-H", str(rows), "-f", "ansi", png]),
                "chafa": run(chafa + [png]),
                "chafa+bdf": run(chafa + ["--glyph-file", bdf, png]),
            }
            for t, text in texts.items():
                codes, colours = parse_ansi(text, columns, rows)
                drawn[t] = (codes, draw(glyphs, codes, colours))
            for t in tools:
                figures = score(drawn[t][1], drawn[t][0], box_reference, lanczos_reference, gh, gw)
                figures["time"] = seconds.get(t, float("nan"))
                results[t].append(figures)
            print(f"{name:24s} {columns}x{rows}: " + "  ".join(
                f"{t} {results[t][-1]['MS-SSIM']:.3f}/{results[t][-1]['dist SSIM']:.3f}" for t in tools),
                flush=True)

    print()
    print(f"{len(images)} {'training' if training else 'benchmark'} images, font {gw}x{gh}, every tool printable ASCII in the foreground on black;")
    print("geometric means (flat diff, entropy: arithmetic means); per image MS-SSIM/dist SSIM above")
    print(f"{'tool':10s}" + "".join(f"{m:>11s}" for m in METRICS))
    for t in tools:
        line = f"{t:10s}"
        for m in METRICS:
            values = [r[m] for r in results[t]]
            value = float(np.mean(values)) if m in ARITHMETIC else geometric_mean(values)
            line += f"{value:11.3f}" if not np.isnan(value) else f"{'-':>11s}"
        print(line)
    ratio = geometric_mean([r["time"] for r in results["distance"]]) / geometric_mean(
        [r["time"] for r in results["pixel"]])
    print(f"distance / pixel time: {ratio:.2f}")


if __name__ == "__main__":
    main()
