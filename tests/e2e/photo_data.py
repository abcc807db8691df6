"""Photo folders for the end-to-end tests, and how a screen is told to show one of their photos.

Each good photo is a 4:3 picture of two plain colours in halves, so that the picture charveil makes of
it covers the whole screen and its four quadrants name it: red left and cyan right, cyan on top and red
below, red on top and green below (the last one stored sideways in its JPEG, with an EXIF orientation
tag that turns it upright). A photo that must never show is magenta all over.
"""

import os

import numpy
from PIL import Image

SIZE = (800, 600)
RED, GREEN, CYAN, MAGENTA = (220, 30, 30), (30, 200, 40), (30, 200, 220), (220, 30, 220)

# Quadrant signatures (top-left, top-right, bottom-left, bottom-right) of the photos upright.
SIDE_BY_SIDE = ("R", "C", "R", "C")
STACKED = ("C", "C", "R", "R")
TURNED = ("R", "R", "G", "G")
HIDDEN = ("M", "M", "M", "M")
# EXIF orientation 6: the stored rows are the picture's right-hand column, top first.
ORIENTATION_TAG, ROTATE_CLOCKWISE = 0x0112, 6


def halves(first, second, vertical_split):
    image = Image.new("RGB", SIZE, second)
    half = (0, 0, SIZE[0] // 2, SIZE[1]) if vertical_split else (0, 0, SIZE[0], SIZE[1] // 2)
    image.paste(first, half)
    return image


def save_turned(image, path):
    """Saves `image` turned a quarter to the left, with the tag that tells viewers to turn it back."""
    exif = Image.Exif()
    exif[ORIENTATION_TAG] = ROTATE_CLOCKWISE
    image.rotate(90, expand=True).save(path, "JPEG", quality=92, exif=exif.tobytes())


def make_good_photos(folder, turned=True):
    """The photos that must show; their signatures."""
    os.makedirs(os.path.join(folder, "2024", "summer"), exist_ok=True)
    halves(RED, CYAN, True).save(os.path.join(folder, "side-by-side.jpg"), quality=92)
    halves(CYAN, RED, False).save(os.path.join(folder, "2024", "summer", "stacked.png"))
    signatures = [SIDE_BY_SIDE, STACKED]
    if turned:
        save_turned(halves(RED, GREEN, False), os.path.join(folder, "2024", "turned.jpg"))
        signatures.append(TURNED)
    return signatures


def make_hostile_files(folder, huge=True):
    """What else a real folder holds: a corrupt JPEG, an empty file, a FIFO, a link loop, a hidden
    folder and a thumbnail folder whose photos must never show, and (with `huge`) a 12000 x 9000 PNG,
    green all over, which may show or be refused but must not disturb the show."""
    good = os.path.join(folder, "side-by-side.jpg")
    with open(good, "rb") as source, open(os.path.join(folder, "corrupt.jpg"), "wb") as corrupt:
        data = source.read()
        corrupt.write(data[:len(data) // 3] + bytes(range(256)) * 8)
    open(os.path.join(folder, "empty.jpg"), "wb").close()
    os.mkfifo(os.path.join(folder, "pipe.jpg"))
    os.symlink(folder, os.path.join(folder, "2024", "loop"))
    os.makedirs(os.path.join(folder, ".hidden"), exist_ok=True)
    Image.new("RGB", SIZE, MAGENTA).save(os.path.join(folder, ".hidden", "secret.jpg"))
    os.makedirs(os.path.join(folder, "@eaDir"), exist_ok=True)
    Image.new("RGB", SIZE, MAGENTA).save(os.path.join(folder, "@eaDir", "thumb.jpg"))
    if huge:
        Image.new("RGB", (12000, 9000), GREEN).save(os.path.join(folder, "huge.png"), compress_level=1)


def classify(pixels):
    """The main colour of the lit pixels of an area: R, G, B, C, M, Y, or '?' when none stands out."""
    lit = pixels[pixels.max(axis=-1) > 60].astype(numpy.float64)
    if len(lit) < 500:
        return "?"
    red, green, blue = (lit[:, channel].mean() for channel in range(3))
    high = [value > 0.6 * max(red, green, blue) for value in (red, green, blue)]
    return {(True, False, False): "R", (False, True, False): "G", (False, False, True): "B",
            (False, True, True): "C", (True, False, True): "M", (True, True, False): "Y"}.get(tuple(high), "?")


def signature(screen, left=0, top=0, width=1024, height=768):
    """The colours of the four quadrants of the 1024 x 768 picture at (left, top) of the screen."""
    half_x, half_y = width // 2, height // 2
    quadrants = [(0, 0), (half_x, 0), (0, half_y), (half_x, half_y)]
    # A margin keeps the seams, where two colours meet, out of the count.
    margin = 40
    return tuple(classify(screen[top + y + margin:top + y + half_y - margin, left + x + margin:left + x + half_x - margin])
                 for x, y in quadrants)


def shares(pixels):
    """How the lit pixels of an area divide among the colour letters of `classify`, as fractions."""
    lit = pixels[pixels.max(axis=-1) > 60].astype(numpy.float64)
    if not len(lit):
        return {}
    high = lit > 0.6 * lit.max(axis=-1, keepdims=True)
    codes = high[:, 0] * 4 + high[:, 1] * 2 + high[:, 2]
    letters = {4: "R", 2: "G", 1: "B", 3: "C", 5: "M", 6: "Y", 7: "W"}
    return {letters[code]: count / len(lit) for code, count in zip(*numpy.unique(codes, return_counts=True))}


def memory_kib(pid, field="VmRSS"):
    """A memory figure of a process from /proc (VmRSS: resident now, VmHWM: its peak), KiB."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0
