#!/usr/bin/python3
"""End-to-end tests of charveil.scr under Wine, run inside wine_session.py
(which provides DISPLAY and a fresh WINEPREFIX).

  show          /s in a folder with the data on the 1920 x 1080 screen, which
                lists no 1024 x 768 mode: without settings, and again with
                ChangeResolution 1 (which then says on stderr that the show
                keeps the desktop's mode, and shows no box), the window covers
                the screen, the intro is drawn pixel for pixel in its middle
                alone on black, picture cells follow, the mode stays, Escape
                ends it with status 0
  data-folder   the .scr in the data folder, started from an empty current
                directory: the show runs from the .scr's folder
  input         the first mouse message and 1 px movements leave the show
                running into its first picture; Space, a, a click, a
                middle click and a 20 px movement each end it with status 0
  black-start   the screen sampled as often as Xlib reads it (every 10 ms at
                most) from before the start until the intro shows is never
                white (the window's class brush)
  no-font       a folder without f001.fnt: the task-modal "Font loading error"
                box; dismissing it ends the program with status 0
  preview       /p HWND: a child window of the screensaver's process covers
                the parent's 152 x 112 client area, the display mode stays,
                and closing the parent ends the screensaver with status 0
  settings      /c and /c:HWND: the settings dialog with its controls (owned
                by that window); Cancel writes nothing, OK writes the photo
                folder and both check boxes to the registry, the dialog shows
                them when opened again, the display mode stays
  settings-checks  the hold: 10 s by default once a folder is typed, its
                value shown, saved when moved and shown again; a folder
                pasted as '  "%USERPROFILE%"  ' is saved as the profile
                folder; one that does not exist gets the question, No keeps
                the dialog open and saves nothing, Yes saves it
  unicode-name  the only picture is named "café.asc" and the show draws it
  keep-mode     /s in a 1000 x 600 Wine virtual desktop, smaller than the
                fixed screen: the mode stays, the picture fills the fitted
                800 x 600 in the middle with black bands beside it, Escape
                ends it with status 0
  change-mode   /s with ChangeResolution 1 in a 1920 x 1080 Wine virtual
                desktop, which lists 1024 x 768: the desktop goes to
                1024 x 768 and shows the intro on black at (312, 184),
                then picture cells, as the show always did in that mode
  monitor-change /s in a 1920 x 1080 Wine virtual desktop that the driver
                puts in 1280 x 1024 and back while the show runs: each time
                the show's window covers the desktop and what it shows is in
                the middle of it
  setup         in a fresh prefix: charveil-setup.exe /S installs the files
                (the data in Program Files\charveil, charveil.scr in
                system32), the data folder's value and the Uninstall entry;
                system32\charveil.scr /s from another folder shows the intro;
                uninstall.exe /S leaves no file or key of ours and resets
                SCRNSAVE.EXE, which named charveil
  photos-stalled the photo folder a FUSE share that stopped answering (root
                and fusepy, else skipped): the search process hangs in it,
                the show draws its own pictures, Escape ends it with status
                0, and the search ends once the share answers
  scan-bound    charveil-tool.exe scan, the show's search process, over 401
                folders of 500 files: it sends exactly the records of the
                first 200,000 entries, their end, and one line on stderr
  tool-photos   charveil-tool.exe converts photos named in three scripts
                (café, θάλασσα, 照片) into pictures of their colour layout,
                turns a sideways JPEG by its EXIF tag (or says that Wine's
                WIC does not read it), turns TIFFs stored in each of the
                eight orientations upright, and refuses broken files by name
  photos        /s with the Photos setting: the photos of a folder made here
                show (by their quadrant colours), those the search leaves out
                never do, and after Escape no charveil-tool.exe remains
  photo-fill    /s with the Photos and PhotoFill settings: a 3:2 photo covers
                the 16:9 screen
  photos-killed the show killed outright while a converter runs: the
                converter ends too (its job closes with the show)
  tick-rate     (a measurement, not a test) ticks per second over --seconds

Usage: wine_e2e.py CASE --scr PATH --parent PATH --driver PATH --tool PATH [--win-tool PATH]
                   [--setup PATH --version VERSION]
"""

import argparse
import os
import queue
import signal
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

import numpy
from PIL import Image, TiffImagePlugin

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from screensaver_e2e import finish  # noqa: E402
from photo_data import (CYAN, GREEN, MAGENTA, RED, SIDE_BY_SIDE, SIZE, STACKED, TURNED, halves,  # noqa: E402
                        save_turned, signature)
from show_data import INTRO_SIZE, expected_intro_screen, make_show  # noqa: E402
from xvfb_session import XvfbSession, lit_bounds, spans  # noqa: E402
from screen_sampler import ScreenSampler  # noqa: E402
from wine_session import DISPLAY_SIZE, make_prefix, start_wine, stop_wine  # noqa: E402

INTRO_X, INTRO_Y = 312, 184
DEADLINE = 60          # every wait for a window, a picture or an exit
WINE_TIMEOUT = 600     # the longest any one Wine program may live
MODE_TOLERANCE = 8     # 16-bit RGB565 rounding, per channel
SCAN_MAX_ENTRIES = 200000  # the folder entries one search reads (kScanMaxEntries)
SKIPPED = 77               # ctest's SKIP_RETURN_CODE for these cases


def fail(message):
    print("FAIL: " + message, file=sys.stderr, flush=True)
    sys.exit(1)


def skip(message):
    print("SKIP: " + message, flush=True)
    sys.exit(SKIPPED)


class Display(XvfbSession):
    """The session's X server, reached through DISPLAY; wine_session.py owns it."""

    def __init__(self):  # pylint: disable=super-init-not-called
        self.env = dict(os.environ)

    def stop(self):
        pass

    def wait_for_window(self, predicate, timeout=DEADLINE):
        return super().wait_for_window(predicate, timeout)


def wine(*command, cwd=None, env=None, stdin=None):
    # In a process group of its own, so that stop() ends the Windows program too.
    return subprocess.Popen(["timeout", str(WINE_TIMEOUT), "wine", *command], cwd=cwd, env=env,
                            stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            start_new_session=True)


def stop(process):
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


def end_with_escape(display, process):
    """Presses Escape until the program ends (a key can be lost on a busy
    machine); its status and stderr."""
    display.act_until(["xdotool", "key", "Escape"], lambda: process.poll() is not None, DEADLINE, interval=5)
    return finish(process, DEADLINE)


def escape_ends(display, process):
    """Ends the show with Escape and fails unless its status is 0; its stderr."""
    status, errors = end_with_escape(display, process)
    if status != 0:
        fail(f"status {status}; stderr: {errors}")
    return errors


def display_mode(parent):
    """The display mode Windows programs see now, as (width, height, bits)."""
    result = subprocess.run(["timeout", "120", "wine", parent, "mode"], capture_output=True, text=True)
    words = result.stdout.split()
    if len(words) != 4 or words[0] != "mode":
        fail(f"no display mode from the helper: {result.stdout!r} {result.stderr!r}")
    return tuple(int(w) for w in words[1:])


def poll(condition, what, seconds=DEADLINE):
    """Asks `condition` until it holds; fails saying `what` (a text, or a function giving it then)."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            fail(f"{what() if callable(what) else what} within {seconds} s")
        time.sleep(0.05)


def lit_outside(screen, left, top, size=INTRO_SIZE):
    """How many pixels are lit outside the block of `size` at (left, top)."""
    lit = numpy.any(screen > MODE_TOLERANCE, axis=-1)
    lit[top:top + size[1], left:left + size[0]] = False
    return int(lit.sum())


def intro_pixels(arguments, data):
    """The intro's first frame as the show draws it, 400 x 400 pixels."""
    expected = numpy.asarray(Image.open(expected_intro_screen(arguments.tool, data)).convert("RGB")).astype(int)
    return expected[INTRO_Y:INTRO_Y + INTRO_SIZE[1], INTRO_X:INTRO_X + INTRO_SIZE[0]]


def intro_place(screen, intro, tolerance=0):
    """Where the screen shows the intro pixel for pixel, alone on black: its top-left corner, else None.
    The lit part of the screen is the intro's own lit part (an intro may have black edges)."""
    bounds, own = lit_bounds(screen), lit_bounds(intro)
    if bounds is None or own is None:
        return None
    if (bounds[1] - bounds[0], bounds[3] - bounds[2]) != (own[1] - own[0], own[3] - own[2]):
        return None
    left, top = bounds[0] - own[0], bounds[2] - own[2]
    if left < 0 or top < 0 or left + INTRO_SIZE[0] > screen.shape[1] or top + INTRO_SIZE[1] > screen.shape[0]:
        return None
    if numpy.abs(screen[top:top + INTRO_SIZE[1], left:left + INTRO_SIZE[0]].astype(int) - intro).max() > tolerance:
        return None
    return left, top


# The cells of the test font (Lat15-Terminus16): what is left of the screen beside the grid is less.
CELL = (8, 16)
FALLBACK_LINE = "charveil: the display has no 1024x768 mode; the show keeps the desktop's"


def start_show(display, data, intro, cwd=None):
    """Starts /s of the .scr in `data` (from `cwd`, else `data`) with the pointer still in the middle of
    the screen, and waits for its window to cover the screen and for `intro` (intro_pixels) drawn pixel
    for pixel alone on black. The process and the intro's top-left corner."""
    subprocess.run(["xdotool", "mousemove", str(POINTER[0]), str(POINTER[1])], env=display.env, check=True)
    process = wine(os.path.join(data, "charveil.scr"), "/s", cwd=cwd or data)
    try:
        height, width = display.screenshot().shape[:2]
        if display.wait_for_window(lambda w: w[1] == "Main" and w[2:] == (width, height, 0, 0)) is None:
            fail(f"no window named Main covered the {width} x {height} screen: {display.windows()}")
        # Cells appear only from tick 512 on, so a screen with the intro alone was taken before them.
        place = poll(lambda: intro_place(display.screenshot(), intro),
                     "the screen did not show the intro pixel for pixel alone on black")
    except BaseException:
        stop(process)
        raise
    return process, place


def run_show(arguments, display, data, cwd):
    """Runs /s and checks that it keeps the desktop's mode and fills the screen: its window covers the
    screen, the intro is drawn pixel for pixel in the middle of it alone on black, picture cells follow,
    and Escape ends it with status 0. Its stderr."""
    before = display_mode(arguments.parent)
    process, (left, top) = start_show(display, data, intro_pixels(arguments, data), cwd)
    try:
        height, width = display.screenshot().shape[:2]
        centre = ((width - INTRO_SIZE[0]) // 2, (height - INTRO_SIZE[1]) // 2)
        if abs(left - centre[0]) > CELL[0] or abs(top - centre[1]) > CELL[1]:
            fail(f"the intro is at ({left}, {top}), not in the middle of the screen ({centre})")
        print(f"the intro is drawn pixel for pixel at ({left}, {top}) of the {width} x {height} screen", flush=True)
        lit = poll(lambda: lit_outside(display.screenshot(), left, top) >= 1000 and
                   lit_outside(display.screenshot(), left, top), "no picture cells appeared")
        print(f"picture cells shown: {lit} lit pixels outside the intro", flush=True)
        if process.poll() is not None:
            fail(f"the show ended early with status {process.returncode}: {process.stderr.read()}")
        during = display_mode(arguments.parent)
        if during != before:
            fail(f"the display mode is {during} while the show runs, not the desktop's {before}")
        pressed = time.monotonic()
        status, errors = end_with_escape(display, process)
        print(f"Escape ended the show in {time.monotonic() - pressed:.2f} s with status {status}; "
              f"the mode stayed {before}", flush=True)
        if status != 0:
            fail(f"status {status}; stderr: {errors}")
        return errors
    finally:
        stop(process)


def show_folder(arguments, work, name="show", pictures=True):
    data = os.path.join(work, name)
    make_show(arguments.tool, data, pictures=pictures)
    shutil.copy(arguments.scr, os.path.join(data, "charveil.scr"))
    return data


def set_change_resolution(value):
    """ChangeResolution in the prefix's HKCU\\Software\\charveil; None removes it."""
    if value is None:
        subprocess.run(["timeout", "120", "wine", "reg", "delete", r"HKCU\Software\charveil", "/v", "ChangeResolution",
                        "/f"], capture_output=True)
    else:
        registry("add", r"HKCU\Software\charveil", "/v", "ChangeResolution", "/t", "REG_DWORD", "/d", str(value))


def case_show(arguments, display, work):
    # Without settings, and with the mode change asked for on a display that has no 1024 x 768 mode: the
    # show keeps the desktop's mode either way, and says why only when the change was asked for.
    data = show_folder(arguments, work)
    for change_resolution in (None, 1):
        print(f"ChangeResolution {change_resolution if change_resolution is not None else 'not set'}:", flush=True)
        set_change_resolution(change_resolution)
        try:
            errors = run_show(arguments, display, data, data)
        finally:
            set_change_resolution(None)
        if (FALLBACK_LINE in errors) != (change_resolution is not None):
            fail(f"stderr {'lacks' if change_resolution else 'has'} {FALLBACK_LINE!r}: {errors!r}")


def move_between(display, places, done, again=True):
    """Moves the pointer to each of `places` in turn until done(); `again`, over and over until the
    deadline: Wine merges movements that come together, so one that was merged into the next comes again.
    Whether done() came true."""
    deadline = time.monotonic() + DEADLINE
    while True:
        for x, y in places:
            subprocess.run(["xdotool", "mousemove", str(x), str(y)], env=display.env, capture_output=True)
            if poll_quietly(done, 0.5):
                return True
        if not again or time.monotonic() > deadline:
            return False


POINTER = (DISPLAY_SIZE[0] // 2, DISPLAY_SIZE[1] // 2)
ENDING_INPUT = {  # what ends the show, done again until it does (the first tries may reach a window not yet up)
    "Space": lambda display, ended: display.act_until(["xdotool", "key", "space"], ended, DEADLINE, interval=5),
    "a": lambda display, ended: display.act_until(["xdotool", "key", "a"], ended, DEADLINE, interval=5),
    "a click": lambda display, ended: display.act_until(["xdotool", "click", "1"], ended, DEADLINE, interval=5),
    "a middle click": lambda display, ended: display.act_until(["xdotool", "click", "2"], ended, DEADLINE,
                                                               interval=5),
    "a 20 px movement": lambda display, ended: move_between(
        display, [(POINTER[0] + 1, POINTER[1]), (POINTER[0] + 21, POINTER[1])], ended),
}


def case_input(arguments, display, work):
    data = show_folder(arguments, work)
    intro = intro_pixels(arguments, data)

    # The first mouse message (the window appearing under the pointer, or the first movement) and
    # movements of 1 px go on through the intro into the first picture.
    process, (left, top) = start_show(display, data, intro)
    try:
        moved = move_between(display, [(POINTER[0] + 1, POINTER[1]), POINTER, (POINTER[0], POINTER[1] + 1)] * 2,
                             lambda: process.poll() is not None, again=False)
        if moved:
            fail(f"a 1 px movement ended the show (status {process.returncode})")
        poll(lambda: process.poll() is not None or lit_outside(display.screenshot(), left, top) >= 1000,
             "no picture cells appeared")
        if process.poll() is not None:
            fail(f"the first mouse message or a 1 px movement ended the show (status {process.returncode})")
        print("the first mouse message and 1 px movements left the show running into its first picture", flush=True)
        end_with_escape(display, process)
    finally:
        stop(process)

    for what, act in ENDING_INPUT.items():
        process, _ = start_show(display, data, intro)
        try:
            pressed = time.monotonic()
            if not act(display, lambda: process.poll() is not None):
                fail(f"{what} did not end the show within {DEADLINE} s")
            status, errors = finish(process, DEADLINE)
            if status != 0:
                fail(f"{what}: status {status}; stderr: {errors}")
            print(f"{what} ended the show in {time.monotonic() - pressed:.2f} s with status 0", flush=True)
        finally:
            stop(process)


WHITE = 0xF0          # a channel this bright or brighter, in every channel, is white
WHITE_SHARE = 0.01    # of the screen outside the intro: the class brush's white fills all of it


def case_black_start(arguments, display, work):
    data = show_folder(arguments, work)
    intro = intro_pixels(arguments, data)
    # Everywhere but where the intro stands: in the middle of the screen, give or take a cell.
    width, height = DISPLAY_SIZE
    left, top = (width - INTRO_SIZE[0]) // 2 - CELL[0], (height - INTRO_SIZE[1]) // 2 - CELL[1]
    around = (slice(top, top + INTRO_SIZE[1] + 2 * CELL[1]), slice(left, left + INTRO_SIZE[0] + 2 * CELL[0]))
    outside = numpy.ones((height, width), dtype=bool)
    outside[around] = False
    # Every other row and column, to keep each look at the 1920 x 1080 screen short: a white fill covers
    # these as it covers the rest.
    sampled = outside[::2, ::2]
    sampler = ScreenSampler(os.environ["DISPLAY"])
    samples, whitest = 0, 0.0
    # Sampled from before the program starts, so from the window's creation on, until the intro shows.
    process = wine(os.path.join(data, "charveil.scr"), "/s", cwd=data)
    try:
        deadline = time.monotonic() + DEADLINE
        next_sample = time.monotonic()
        while True:
            screen = sampler.grab()
            if screen is not None:
                samples += 1
                white = numpy.all(screen[::2, ::2] >= WHITE, axis=-1) & sampled
                share = float(white.sum()) / sampled.sum()
                whitest = max(whitest, share)
                if share > WHITE_SHARE:
                    Image.fromarray(numpy.ascontiguousarray(screen)).save(os.path.join(work, "white.png"))
                    fail(f"a white frame {time.monotonic() - (deadline - DEADLINE):.2f} s after the start: "
                         f"{share:.0%} of the screen outside the intro")
                # The whole intro is looked for only once something is lit where it stands.
                if (screen.shape[:2] == outside.shape and screen[around][::4, ::4].any() and
                        intro_place(screen, intro) is not None):
                    break
            if process.poll() is not None:
                fail(f"the show ended with status {process.returncode} before its intro")
            if time.monotonic() > deadline:
                fail(f"the intro on black did not show within {DEADLINE} s")
            next_sample += 0.010
            time.sleep(max(0.0, next_sample - time.monotonic()))
        print(f"{samples} samples from the start to the intro, none white (at most {whitest:.2%} white pixels "
              "outside the intro)", flush=True)
        end_with_escape(display, process)
    finally:
        stop(process)
        sampler.close()


def case_data_folder(arguments, display, work):
    data = show_folder(arguments, work)
    elsewhere = os.path.join(work, "elsewhere")
    os.makedirs(elsewhere)
    run_show(arguments, display, data, elsewhere)


def case_unicode_name(arguments, display, work):
    data = show_folder(arguments, work)
    pictures = sorted(name for name in os.listdir(data) if name.endswith(".asc"))
    os.rename(os.path.join(data, pictures[0]), os.path.join(data, "café.asc"))
    for name in pictures[1:]:
        os.remove(os.path.join(data, name))
    errors = run_show(arguments, display, data, data)
    if "Image loading error" in errors:
        fail("café.asc could not be loaded")


def dismiss_box(display, title, text_on_stderr, process):
    # Wine's own windows without a name are 1 x 1, or the whole screen; and
    # windows come and go while a program starts.
    def viewable_box():
        for window in display.windows():
            if (window[1] or "") == title and 1 < window[2] < 1024 and 1 < window[3] < 768:
                info = subprocess.run(["xwininfo", "-id", window[0]], env=display.env, capture_output=True, text=True)
                if "IsViewable" in info.stdout:
                    return window
        return None
    box = poll(viewable_box, f"no message box titled {title!r} appeared")
    if process.poll() is not None:
        fail("the program ended before its box was dismissed")
    display.act_until(["xdotool", "key", "--window", box[0], "Return"], lambda: process.poll() is not None, DEADLINE,
                      interval=5)
    # A lost key release would repeat the key and dismiss later boxes at once.
    subprocess.run(["xdotool", "keyup", "Return"], env=display.env, capture_output=True)
    status, errors = finish(process, DEADLINE)
    if text_on_stderr is not None and text_on_stderr not in errors:
        fail(f"stderr does not carry {text_on_stderr!r}: {errors!r}")
    if status != 0:
        fail(f"status {status}; stderr: {errors}")
    print(f"box {box[0]} ({box[2]}x{box[3]}) dismissed; status 0", flush=True)


def case_no_font(arguments, display, work):
    data = show_folder(arguments, work)
    os.remove(os.path.join(data, "f001.fnt"))
    process = wine(os.path.join(data, "charveil.scr"), "/s", cwd=data)
    try:
        dismiss_box(display, "", "Font loading error", process)
    finally:
        stop(process)


SETTINGS_CONTROLS = {  # id: (class, checked, text) of the dialog as it opens with nothing saved; the
    # labels without an id are -1, -2, ... in their order
    -1: ("Static", "-", "Photo folder (empty: the pictures that come with charveil):"),
    1001: ("Edit", "-", ""),
    1002: ("Button", "-", "&Browse\u2026"),
    1003: ("Button", "0", "&Change the screen to 1024 \u00d7 768 while the show runs"),
    1010: ("Button", "0", "&Fill the screen with each photo (its edges may be cut)"),
    -2: ("Static", "-", "&How long each picture stays:"),
    1004: ("msctls_trackbar32", "-", "2"),
    1005: ("Static", "-", "2 s"),
    1: ("Button", "-", "OK"),
    2: ("Button", "-", "Cancel"),
}
SETTINGS_FOLDER = "C:\\Photos caf\u00e9 \u03a9\u03bc\u03ad\u03b3\u03b1 \u7167\u7247"


def drive(arguments, *words):
    """Runs the settings driver once: its status and its lines (UTF-8 both ways)."""
    env = dict(os.environ, LC_ALL="C.UTF-8")
    result = subprocess.run(["timeout", "120", "wine", arguments.driver, *words], env=env, capture_output=True)
    return result.returncode, result.stdout.decode("utf-8", "replace").splitlines()


def dialog_controls(arguments):
    """Waits for the settings dialog; its owner and {id: (class, checked, text)}."""
    def listed():
        status, lines = drive(arguments, "controls")
        return lines if status == 0 and len(lines) > 1 else None
    lines = poll(listed, "no settings dialog appeared")
    owner = int(lines[0].split()[1])
    controls = {}
    unnamed = 0
    for line in lines[1:]:
        words = line.split(" ", 4)
        key = int(words[1])
        if key == -1:
            unnamed += 1
            key = -unnamed
        controls[key] = (words[2], words[3], words[4] if len(words) > 4 else "")
    return owner, controls


def saved_settings(arguments):
    status, lines = drive(arguments, "settings")
    if status != 0:
        fail(f"the driver could not read the settings: {status}")
    return dict(line.split(" ", 1) for line in lines)


# The check boxes (the mode change, photos filling the screen) and what OK saves for each when it is
# set away from its default.
CHECK_BOXES = {1003: "changeResolution", 1010: "photoFill"}


def shows_changed(controls):
    """Whether the dialog shows the photo folder and every check box set."""
    return controls[1001][2] == SETTINGS_FOLDER and all(controls[box][1] == "1" for box in CHECK_BOXES)


def fill_and_press(arguments, process, button):
    """Types the photo folder, sets the check boxes and presses `button` (1 OK, 2 Cancel) until the
    program ends; its status."""
    drive(arguments, "set", "1001", SETTINGS_FOLDER)
    for box in CHECK_BOXES:
        drive(arguments, "check", str(box), "1")
    _, controls = dialog_controls(arguments)
    if not shows_changed(controls):
        fail(f"the dialog did not take the new values: {controls}")
    deadline = time.monotonic() + DEADLINE
    while process.poll() is None:
        if time.monotonic() > deadline:
            fail(f"pressing button {button} did not close the dialog within {DEADLINE} s")
        drive(arguments, "click", str(button))
        poll_quietly(lambda: process.poll() is not None, 5)
    status, errors = finish(process, DEADLINE)
    if status != 0:
        fail(f"status {status} after button {button}; stderr: {errors}")


def poll_quietly(condition, seconds):
    """Asks `condition` until it holds or `seconds` pass; its last answer."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(0.05)


def prefix_path(windows_name):
    """The Linux path of a name on the prefix's drive C:."""
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *windows_name[3:].split("\\"))


def case_settings(arguments, display, work):
    before = display_mode(arguments.parent)
    data = show_folder(arguments, work)
    scr = os.path.join(data, "charveil.scr")
    # OK keeps a folder that exists without asking.
    os.makedirs(prefix_path(SETTINGS_FOLDER), exist_ok=True)

    # Cancel: the dialog opens with the defaults, and nothing is written.
    process = wine(scr, "/c", cwd=data)
    try:
        owner, controls = dialog_controls(arguments)
        if controls != SETTINGS_CONTROLS:
            fail(f"the dialog's controls are {controls}, not {SETTINGS_CONTROLS}")
        if owner != 0:
            fail(f"/c without a window gave the dialog an owner: {owner}")
        fill_and_press(arguments, process, 2)
    finally:
        stop(process)
    if saved_settings(arguments):
        fail(f"Cancel wrote settings: {saved_settings(arguments)}")
    print("/c: the dialog has its controls; Cancel wrote nothing", flush=True)

    # OK, from /c:HWND: the dialog belongs to that window, and writes every value.
    helper = Helper(arguments.parent)
    process = None
    try:
        process = wine(scr, f"/c:{helper.window}", cwd=data)
        owner, controls = dialog_controls(arguments)
        if owner != helper.window:
            fail(f"the dialog's owner is {owner}, not the window {helper.window} of /c:HWND")
        fill_and_press(arguments, process, 1)
    finally:
        if process is not None:
            stop(process)
        stop(helper.process)
    saved = saved_settings(arguments)
    if saved != {"photos": SETTINGS_FOLDER, **{value: "1" for value in CHECK_BOXES.values()}}:
        fail(f"OK saved {saved}")
    print("/c:HWND: the dialog is owned by that window; OK saved the folder and the checked boxes", flush=True)

    # Opened again, the dialog shows what was saved.
    process = wine(scr, "/c", cwd=data)
    try:
        _, controls = dialog_controls(arguments)
        if not shows_changed(controls):
            fail(f"the dialog does not show the saved settings: {controls}")
        drive(arguments, "click", "2")
        status, _ = finish(process, DEADLINE)
        if status != 0:
            fail(f"status {status}")
    finally:
        stop(process)
    remove_settings()
    shutil.rmtree(prefix_path(SETTINGS_FOLDER))
    after = display_mode(arguments.parent)
    if after != before:
        fail(f"the settings dialog changed the display mode from {before} to {after}")
    print("the dialog shows the saved settings again; the display mode stayed", flush=True)


def remove_settings():
    subprocess.run(["timeout", "120", "wine", "reg", "delete", r"HKCU\Software\charveil", "/f"], capture_output=True)


def box_text(arguments):
    status, lines = drive(arguments, "box")
    return lines[0][len("box "):] if status == 0 and lines else None


def press_ok_until(arguments, done):
    """Presses OK until `done()` gives something (a box, the program's end); that."""
    def pressed():
        drive(arguments, "click", "1")
        return poll_quietly(done, 5)
    return poll(pressed, "pressing OK did nothing")


def user_profile():
    result = subprocess.run(["timeout", "120", "wine", "cmd", "/c", "echo", "%USERPROFILE%"], capture_output=True,
                            text=True)
    return result.stdout.strip()


def case_settings_checks(arguments, display, work):
    data = show_folder(arguments, work)
    scr = os.path.join(data, "charveil.scr")
    profile = user_profile()
    if not profile.startswith("C:\\"):
        fail(f"no user profile folder: {profile!r}")

    # The hold follows the folder's default until it is moved; moved, it is saved and shown again. The
    # folder, pasted with quotes, blanks and a variable, is kept as the folder it names.
    process = wine(scr, "/c", cwd=data)
    try:
        dialog_controls(arguments)
        drive(arguments, "set", "1001", '  "%USERPROFILE%"  ')
        _, controls = dialog_controls(arguments)
        if (controls[1004][2], controls[1005][2]) != ("10", "10 s"):
            fail(f"with photos the hold does not default to 10 s: {controls[1004]} {controls[1005]}")
        drive(arguments, "slide", "1004", "45")
        _, controls = dialog_controls(arguments)
        if controls[1005][2] != "45 s":
            fail(f"the hold's value shows {controls[1005][2]!r}, not '45 s'")
        press_ok_until(arguments, lambda: process.poll() is not None)
        status, errors = finish(process, DEADLINE)
        if status != 0:
            fail(f"status {status}; {errors}")
    finally:
        stop(process)
    saved = saved_settings(arguments)
    if saved.get("photos") != profile or saved.get("hold") != "45":
        fail(f"OK saved {saved}, not the folder {profile!r} and the hold 45")
    print(f"'  \"%USERPROFILE%\"  ' was saved as {profile!r}, the hold as 45 s", flush=True)

    # A folder that does not exist: the question; No keeps the dialog open with nothing saved, Yes saves.
    missing = "C:\\nowhere at all"
    process = wine(scr, "/c", cwd=data)
    try:
        _, controls = dialog_controls(arguments)
        if (controls[1004][2], controls[1005][2]) != ("45", "45 s"):
            fail(f"the dialog does not show the saved hold: {controls[1004]} {controls[1005]}")
        drive(arguments, "set", "1001", missing + " ")
        text = press_ok_until(arguments, lambda: box_text(arguments))
        wanted = f"The folder {missing} does not exist. Save it anyway?"
        if text != wanted:
            fail(f"the box says {text!r}, not {wanted!r}")
        def answered_no():
            drive(arguments, "answer", "7")
            return poll_quietly(lambda: box_text(arguments) is None, 5)
        poll(answered_no, "the box did not take No")
        if process.poll() is not None:
            fail("No closed the dialog")
        _, controls = dialog_controls(arguments)
        if controls[1001][2] != missing:
            fail(f"the dialog does not show the folder as it would keep it: {controls[1001][2]!r}")
        if saved_settings(arguments).get("photos") != profile:
            fail(f"No saved the folder: {saved_settings(arguments)}")
        print(f"{text!r}; No kept the dialog open and saved nothing", flush=True)
        press_ok_until(arguments, lambda: box_text(arguments))
        drive(arguments, "answer", "6")
        status, errors = finish(process, DEADLINE)
        if status != 0:
            fail(f"status {status}; {errors}")
    finally:
        stop(process)
        saved = saved_settings(arguments)
        remove_settings()
    if saved.get("photos") != missing:
        fail(f"Yes did not save the folder: {saved}")
    print("Yes saved it", flush=True)


class Helper:
    """The preview parent: its window handle and a line-by-line conversation."""

    def __init__(self, parent):
        self.process = wine(parent, stdin=subprocess.PIPE)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        words = self.line().split()
        if len(words) != 5 or words[0] != "window":
            fail(f"the helper did not print its window: {words}")
        self.window, self.width, self.height, self.pid = (int(w) for w in words[1:])

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.strip())
        self.lines.put(None)

    def line(self):
        try:
            line = self.lines.get(timeout=DEADLINE)
        except queue.Empty:
            fail(f"the helper said nothing for {DEADLINE} s")
        if line is None:
            fail("the helper ended")
        return line

    def tell(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def children(self):
        self.tell("children")
        found = []
        while (line := self.line()) != "end":
            words = line.split()
            found.append(tuple(int(w) for w in words[1:]))
        return found


def case_preview(arguments, display, work):
    before = display_mode(arguments.parent)
    data = show_folder(arguments, work)
    helper = Helper(arguments.parent)
    process = None
    try:
        if (helper.width, helper.height) != (152, 112):
            fail(f"the helper's client area is {helper.width} x {helper.height}")
        process = wine(os.path.join(data, "charveil.scr"), "/p", str(helper.window), cwd=data)
        started = time.monotonic()

        def covering_child():
            for child in helper.children():
                _, pid, left, top, width, height = child
                if pid != helper.pid and (left, top, width, height) == (0, 0, 152, 112):
                    return child
            return None
        child = poll(covering_child, "no child window covering the parent's client area appeared")
        print(f"child window {child[0]} of process {child[1]} covers the 152 x 112 client area after "
              f"{time.monotonic() - started:.1f} s", flush=True)
        helper.tell("mode")
        mode_line = helper.line().split()
        if process.poll() is not None:
            fail(f"the preview ended early with status {process.returncode}")
        during = tuple(int(w) for w in mode_line[1:])
        if during != before:
            fail(f"the preview changed the display mode from {before} to {during}")
        helper.tell("close")
        closed = time.monotonic()
        status, errors = finish(process, DEADLINE)
        print(f"closing the parent ended the preview in {time.monotonic() - closed:.2f} s with status {status}",
              flush=True)
        if status != 0:
            fail(f"status {status}; stderr: {errors}")
    finally:
        if process is not None:
            stop(process)
        stop(helper.process)


def registry(*words):
    subprocess.run(["timeout", "120", "wine", "reg", *words, "/f"], check=True, capture_output=True)


# The keep-mode case runs its programs in a Wine virtual desktop of a shape other than the show's 4:3,
# and smaller than 1024 x 768, so that the show keeps its fixed screen and the fitted frame has bands:
# 1000 x 600 holds 800 x 600 with 100 black columns each side.
DESKTOP = ("keepmode", 1000, 600)
FITTED = (100, 0, 800, 600)
# The change-mode case's virtual desktop lists the 1024 x 768 mode among others up to its own size.
MODE_DESKTOP = ("changemode", 1920, 1080)
# The monitor-change case's, which the driver resizes while the show runs.
RESIZED_DESKTOP = ("resized", 1920, 1080)


def in_own_prefix(work, run):
    """Runs `run()` in a Wine prefix made for it in `work`, with a wine server of its own, stopped (and
    the prefix's registry written out) when it returns."""
    shared = os.environ["WINEPREFIX"]
    os.environ["WINEPREFIX"] = os.path.join(work, "prefix")
    server = None
    try:
        make_prefix(os.environ, os.environ["WINEPREFIX"])
        server = start_wine(os.environ)
        run()
    finally:
        stop_wine(os.environ, server)
        os.environ["WINEPREFIX"] = shared


def in_a_prefix_of_its_own(body):
    """A case run in a Wine prefix of its own (in_own_prefix). Once a virtual desktop has been used, Wine
    refuses the show's display mode in that prefix even after the desktop has gone, which would fail the
    later cases."""
    return lambda arguments, display, work: in_own_prefix(work, lambda: body(arguments, display, work))


def use_virtual_desktop(arguments, desktop):
    """The show and the driver run in the Wine virtual desktop (name, width, height)."""
    name, width, height = desktop
    for app in ("charveil.scr", os.path.basename(arguments.driver)):
        registry("add", rf"HKCU\Software\Wine\AppDefaults\{app}\Explorer", "/v", "Desktop", "/d", name)
    registry("add", r"HKCU\Software\Wine\Explorer\Desktops", "/v", name, "/d", f"{width}x{height}")


def desktop_window(display, process, name):
    """Waits for the virtual desktop's window (while the show runs): (id, name, width, height, x, y)."""
    def found():
        if process.poll() is not None:
            fail(f"the show ended with status {process.returncode} before its desktop appeared; "
                 f"stderr: {process.stderr.read()}")
        return next((w for w in display.windows() if w[1] == f"{name} - Wine desktop"), None)
    return poll(found, lambda: f"no Wine desktop window appeared (windows: {display.windows()})")


def start_in_desktop(arguments, display, data, desktop):
    """Starts /s of `data` in the Wine virtual desktop (name, width, height) and waits for the desktop;
    the show's process."""
    use_virtual_desktop(arguments, desktop)
    process = wine(os.path.join(data, "charveil.scr"), "/s", cwd=data)
    try:
        desktop_window(display, process, desktop[0])
    except BaseException:
        stop(process)
        raise
    return process


UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\charveil"
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"


def registry_values(key):
    """The values of `key` in the 64-bit view as {name: data}; None when there is no such key."""
    result = subprocess.run(["timeout", "120", "wine", "reg", "query", key], capture_output=True, text=True)
    if result.returncode != 0:
        return None
    values = {}
    for line in result.stdout.splitlines():
        words = line.strip().split(None, 2)
        if len(words) >= 2 and words[1].startswith("REG_"):
            values[words[0]] = words[2] if len(words) > 2 else ""
    return values


def case_setup(arguments, display, work):
    """A silent install into a fresh prefix, the show from the system folder, a silent uninstall."""
    package = os.path.join(os.path.dirname(arguments.setup), "charveil-windows")
    prefix = os.path.join(work, "prefix")
    installed = os.path.join(prefix, "drive_c", "Program Files", "charveil")
    saver = os.path.join(prefix, "drive_c", "windows", "system32", "charveil.scr")
    empty = os.path.join(work, "empty")
    os.makedirs(empty)

    def run():
        status, errors = finish(wine(arguments.setup, "/S", cwd=empty), DEADLINE)
        if status != 0:
            fail(f"the silent install ended with status {status}: {errors}")
        wanted = sorted(name for name in os.listdir(package) if name != "charveil.scr") + ["uninstall.exe"]
        if sorted(os.listdir(installed)) != sorted(wanted):
            fail(f"{installed} holds {sorted(os.listdir(installed))}, not {sorted(wanted)}")
        for name in wanted[:-1]:
            with open(os.path.join(package, name), "rb") as one, open(os.path.join(installed, name), "rb") as other:
                if one.read() != other.read():
                    fail(f"the installed {name} is not the package's")
        with open(os.path.join(package, "charveil.scr"), "rb") as one, open(saver, "rb") as other:
            if one.read() != other.read():
                fail("system32\\charveil.scr is not the package's")
        print(f"installed: {len(wanted)} files in Program Files\\charveil, charveil.scr in system32", flush=True)

        data = registry_values(r"HKLM\Software\charveil")
        if data != {"DataFolder": "C:\\Program Files\\charveil"}:
            fail(f"HKLM\\Software\\charveil holds {data}")
        entry = registry_values(UNINSTALL_KEY) or {}
        for name, value in {"DisplayName": "charveil", "DisplayVersion": arguments.version,
                            "Publisher": "The charveil authors",
                            "DisplayIcon": "C:\\windows\\System32\\charveil.scr,0",
                            "UninstallString": '"C:\\Program Files\\charveil\\uninstall.exe"'}.items():
            if entry.get(name, "").lower() != value.lower():
                fail(f"the Uninstall entry's {name} is {entry.get(name)!r}, not {value!r}: {entry}")
        size = int(entry.get("EstimatedSize", "0"), 0)
        files = sum(os.path.getsize(os.path.join(installed, name)) for name in wanted) + os.path.getsize(saver)
        if abs(size * 1024 - files) > 64 * 1024:
            fail(f"the Uninstall entry's size is {size} KiB; the files take {files // 1024} KiB")
        print(f"the Uninstall entry: {entry['DisplayName']} {entry['DisplayVersion']}, {entry['Publisher']}, "
              f"{size} KiB", flush=True)

        # Run as the system runs a chosen saver: from system32, in another current folder.
        intro = os.path.join(work, "intro")
        os.makedirs(os.path.join(intro, "sources"))
        shutil.copy(os.path.join(installed, "intro.clp"), intro)
        process, _ = start_show(display, os.path.dirname(saver), intro_pixels(arguments, intro), cwd=empty)
        try:
            print("system32\\charveil.scr /s shows the intro from the installed data", flush=True)
            status, errors = end_with_escape(display, process)
            if status != 0:
                fail(f"status {status}; stderr: {errors}")
        finally:
            stop(process)

        registry("add", DESKTOP_KEY, "/v", "SCRNSAVE.EXE", "/d", "C:\\windows\\system32\\charveil.scr")
        finish(wine(os.path.join(installed, "uninstall.exe"), "/S", cwd=empty), DEADLINE)
        # The uninstaller runs on from a copy of itself in the temporary folder.
        poll(lambda: not os.path.exists(installed) and not os.path.exists(saver),
             lambda: f"the uninstall left {os.listdir(installed) if os.path.exists(installed) else saver}")
        for key in (r"HKLM\Software\charveil", UNINSTALL_KEY):
            if registry_values(key) is not None:
                fail(f"the uninstall left {key}")
        if "SCRNSAVE.EXE" in (registry_values(DESKTOP_KEY) or {}):
            fail("the uninstall left SCRNSAVE.EXE naming charveil")
        print("uninstalled: no file, no key, SCRNSAVE.EXE reset", flush=True)

    in_own_prefix(work, run)
    # Anything else of ours: a file named so anywhere on drive C:, a key or value in the registry files.
    left = [os.path.join(root, name) for root, folders, names in os.walk(os.path.join(prefix, "drive_c"))
            for name in names + folders if "charveil" in name.lower()]
    if left:
        fail(f"the uninstall left {left}")
    for hive in ("system.reg", "user.reg"):
        with open(os.path.join(prefix, hive), encoding="utf-8", errors="replace") as registry_file:
            lines = [line.strip() for line in registry_file if "charveil" in line.lower()]
        if lines:
            fail(f"{hive} still names charveil: {lines[:5]}")
    print("nothing named charveil is left on drive C: or in the registry", flush=True)


def keep_mode(arguments, display, work):
    data = show_folder(arguments, work)
    name, width, height = DESKTOP
    # The desktop's mode is read while the show runs in it: a desktop opened by the driver alone first
    # would be closing as the show came, and a busy machine could make the show meet it on its way out.
    desktop_mode = [f"mode {width} {height} 32"]
    process = start_in_desktop(arguments, display, data, DESKTOP)
    try:
        desktop = desktop_window(display, process, name)
        left, top = desktop[4], desktop[5]

        def fitted_picture():
            shown = display.screenshot()[top:top + height, left:left + width]
            return spans(lit_bounds(shown), *FITTED, margin=24)
        poll(fitted_picture, f"the picture did not fill {FITTED} of the {width} x {height} desktop alone")
        print(f"the show fills {FITTED} of the {width} x {height} desktop; the bands beside it stay black",
              flush=True)
        _, during = drive(arguments, "mode")
        if during[:1] != desktop_mode:
            fail(f"the display mode is {during} while the show runs, not the desktop's {desktop_mode}")
        status, errors = end_with_escape(display, process)
        if status != 0:
            fail(f"status {status}; stderr: {errors}")
        print(f"the mode stayed {desktop_mode[0]}; Escape ended the show with status 0", flush=True)
    finally:
        stop(process)


def change_mode(arguments, display, work):
    # With the setting on a display that lists 1024 x 768, the show is today's: that mode at 16 bits,
    # the intro on black at (312, 184), picture cells after it.
    data = show_folder(arguments, work)
    name = MODE_DESKTOP[0]
    set_change_resolution(1)
    expected = numpy.asarray(Image.open(expected_intro_screen(arguments.tool, data)).convert("RGB")).astype(int)
    process = start_in_desktop(arguments, display, data, MODE_DESKTOP)
    try:
        def screen_of_mode():
            # The desktop takes the mode's size; what it shows then, else None.
            desktop = desktop_window(display, process, name)
            if desktop[2:4] != (1024, 768):
                return None
            left, top = desktop[4], desktop[5]
            return display.screenshot()[top:top + 768, left:left + 1024]

        def intro_shown():
            screen = screen_of_mode()
            return screen is not None and numpy.abs(screen.astype(int) - expected).max() <= MODE_TOLERANCE
        poll(intro_shown, "the 1024 x 768 desktop did not show the intro on black at (312, 184)")
        print("the desktop went to 1024 x 768 and shows the intro on black at (312, 184)", flush=True)
        # (The driver, another program, is told the mode's depth as 32 bits by Wine's virtual desktop.)
        _, during = drive(arguments, "mode")
        if [line.split()[:3] for line in during[:1]] != [["mode", "1024", "768"]]:
            fail(f"the display mode is {during} while the show runs, not 1024 x 768")
        poll(lambda: (screen := screen_of_mode()) is not None and lit_outside(screen, INTRO_X, INTRO_Y) >= 1000,
             "no picture cells appeared")
        if FALLBACK_LINE in escape_ends(display, process):
            fail("the show fell back to the desktop's mode on a display that lists 1024 x 768")
        print("the mode was 1024 x 768 while the show ran; Escape ended it with status 0", flush=True)
    finally:
        stop(process)


def monitor_change(arguments, display, work):
    # The monitor changes under the running show, to 1280 x 1024 and back (a Wine virtual desktop takes
    # the mode of its size): the show's window follows it and the screen is laid out for it, everything
    # on it centred as before.
    data = show_folder(arguments, work)
    name = RESIZED_DESKTOP[0]
    process = start_in_desktop(arguments, display, data, RESIZED_DESKTOP)
    try:
        for width, height in ((1920, 1080), (1280, 1024), (1920, 1080)):
            status, lines = drive(arguments, "set-mode", str(width), str(height))
            if status != 0:
                fail(f"the display did not take {width} x {height}: {lines}")
            seen = []

            def laid_out():
                desktop = desktop_window(display, process, name)
                _, lines = drive(arguments, "windows")
                show = [line.split()[1:5] for line in lines if line.endswith(" OMainWindow")]
                if desktop[2:4] != (width, height) or show != [["0", "0", str(width), str(height)]]:
                    seen.append((desktop[2:4], show))
                    return False
                left, top = desktop[4], desktop[5]
                bounds = lit_bounds(display.screenshot()[top:top + height, left:left + width])
                seen.append(bounds)
                return bounds is not None and all(
                    abs((low + high + 1) / 2 - middle) <= cell
                    for low, high, middle, cell in ((bounds[0], bounds[1], width / 2, CELL[0]),
                                                    (bounds[2], bounds[3], height / 2, CELL[1])))
            poll(laid_out, lambda: f"the show was not laid out for {width} x {height}: {seen[-3:]}")
            print(f"{width} x {height}: the show's window covers it, what it shows is in its middle", flush=True)
        escape_ends(display, process)
    finally:
        stop(process)


# The turned photo as stored, had its EXIF tag been ignored: turned a quarter to the left.
TURNED_AS_STORED = ("R", "G", "R", "G")
# Names in three scripts, for the folder and the photos.
PHOTO_FOLDER = "Fotos θάλασσα 照片"
PHOTO_NAMES = {"café.jpg": SIDE_BY_SIDE, "θάλασσα.png": STACKED, "照片 一.jpg": TURNED}


def make_photos(folder):
    """The three photos of distinct layouts under their names; their signatures by name."""
    os.makedirs(folder, exist_ok=True)
    halves(RED, CYAN, True).save(os.path.join(folder, "café.jpg"), quality=92)
    halves(CYAN, RED, False).save(os.path.join(folder, "θάλασσα.png"))
    save_turned(halves(RED, GREEN, False), os.path.join(folder, "照片 一.jpg"))
    return dict(PHOTO_NAMES)


def wine_processes(program):
    """The Linux processes of a running Windows program of this Wine session (its name ends their first
    argument; the tests' own command lines name the programs too, later on). Only processes with this
    session's prefix in their environment count: another session's programs, on the same machine, are
    not ours to count or to end."""
    prefix = b"WINEPREFIX=" + os.fsencode(os.environ["WINEPREFIX"])
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as command:
                first = command.read().split(b"\0")[0]
            if not first.lower().endswith(program.encode()):
                continue
            with open(f"/proc/{pid}/environ", "rb") as environment:
                if prefix not in environment.read().split(b"\0"):
                    continue
        except OSError:
            continue
        found.append(int(pid))
    return found


def tool_processes():
    return wine_processes("charveil-tool.exe")


def windows_path(path):
    return subprocess.run(["winepath", "-w", path], capture_output=True, text=True, check=True).stdout.strip()


def set_photos_setting(folder):
    """Photos in the prefix's HKCU\\Software\\charveil; None removes it."""
    if folder is None:
        command = ["reg", "delete", r"HKCU\Software\charveil", "/v", "Photos", "/f"]
    else:
        command = ["reg", "add", r"HKCU\Software\charveil", "/v", "Photos", "/t", "REG_SZ", "/d", windows_path(folder),
                   "/f"]
    result = subprocess.run(["timeout", "120", "wine", *command], capture_output=True, text=True)
    if folder is not None and result.returncode != 0:
        fail(f"reg add failed: {result.stdout!r} {result.stderr!r}")


def picture_signature(arguments, font, picture, work):
    """The quadrant colours of a picture file, drawn whole by the Linux tool."""
    png = os.path.join(work, "drawn.png")
    subprocess.run([arguments.tool, "render", "--font", font, "--picture", picture, "--effect", "0", "--out", png],
                   check=True,
                   capture_output=True)
    return signature(numpy.asarray(Image.open(png).convert("RGB")))


def case_scan_bound(arguments, display, work):
    """charveil-tool.exe scan, the show's search process: its records, cut at the entry bound with one line."""
    del display
    top = os.path.join(work, "many")
    folders, each = 401, SCAN_MAX_ENTRIES // 400
    for folder in range(folders):
        place = os.path.join(top, str(folder))
        os.makedirs(place)
        for i in range(each):
            os.close(os.open(os.path.join(place, f"{i}.jpg"), os.O_CREAT | os.O_WRONLY, 0o644))
    os.makedirs(os.path.join(top, "0", ".hidden"))
    result = subprocess.run(["timeout", str(WINE_TIMEOUT), "wine", arguments.win_tool, "scan", "--folder", top],
                            capture_output=True, check=False)
    if result.returncode != 0:
        fail(f"scan: status {result.returncode}, {result.stderr!r}")
    records, at = 0, 0
    stream = result.stdout
    while True:
        if at + 4 > len(stream):
            fail(f"scan: the records stop after {records} without their end")
        (length,) = struct.unpack_from("<I", stream, at)
        if length == 0xFFFFFFFF:
            break
        at += 4 + length + 16
        records += 1
    # Every folder counts as an entry too.
    if records != SCAN_MAX_ENTRIES - folders:
        fail(f"scan: {records} records, not {SCAN_MAX_ENTRIES - folders}")
    said = [line for line in result.stderr.decode(errors="replace").splitlines() if "entries" in line]
    wanted = f": more than {SCAN_MAX_ENTRIES} entries; the search of the photo folder stops there"
    if len(said) != 1 or not said[0].startswith("charveil: ") or not said[0].rstrip("\r").endswith(wanted):
        fail(f"scan: said {said!r}")
    print(f"scan: {records} records of {folders * each} files in {folders} folders, cut with one line", flush=True)


def case_photos_stalled(arguments, display, work):
    """The photo folder is a FUSE share whose server stopped answering: the search process hangs in it,
    the show runs on with its own pictures, and Escape ends it."""
    if os.geteuid() != 0 or not os.path.exists("/dev/fuse"):
        skip("a FUSE folder needs root and /dev/fuse")
    try:
        import fusepy  # noqa: F401  pylint: disable=import-outside-toplevel,unused-import
    except ImportError:
        skip("python3-fusepy is not installed (scripts/install-deps.sh installs it)")
    data = photo_show_folder(arguments, work)
    mountpoint = os.path.join(work, "share")
    log = os.path.join(work, "stalled.log")
    os.makedirs(mountpoint)
    open(log, "w").close()
    server = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), "..", "e2e", "stalled_fuse.py"),
                               mountpoint, log], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    process = None
    try:
        poll(lambda: os.path.ismount(mountpoint) or server.poll() is not None, "the FUSE server did not mount")
        if server.poll() is not None:
            fail(f"the FUSE server did not mount: {server.stderr.read().decode()}")
        set_photos_setting(mountpoint)
        # stderr into a file: the search stuck in the share keeps its copy open until the server answers.
        errors_file = os.path.join(work, "stderr")
        subprocess.run(["xdotool", "mousemove", str(POINTER[0]), str(POINTER[1])], env=display.env, check=True)
        with open(errors_file, "w") as errors_out:
            process = subprocess.Popen(["timeout", str(WINE_TIMEOUT), "wine", os.path.join(data, "charveil.scr"), "/s"],
                                       cwd=data, stdout=subprocess.DEVNULL, stderr=errors_out, start_new_session=True)
        place = poll(lambda: intro_place(display.screenshot(), intro_pixels(arguments, data)),
                     "the screen did not show the intro")
        poll(lambda: os.path.getsize(log) > 0, "the search never reached the stalled entries")
        poll(lambda: lit_outside(display.screenshot(), *place) >= 1000,
             "the bundled pictures did not show while the folder stalled")
        print(f"calls waiting in the FUSE server: {open(log).read().split()}; searches: {tool_processes()}",
              flush=True)
        pressed = time.monotonic()
        display.act_until(["xdotool", "key", "Escape"], lambda: process.poll() is not None, DEADLINE, interval=5)
        took = time.monotonic() - pressed
        if process.poll() is None:
            fail(f"Escape did not end the show within {DEADLINE} s while its search hung in the share")
        if process.returncode != 0:
            fail(f"status {process.returncode}; stderr: {open(errors_file).read()!r}")
        print(f"the show ended {took:.2f} s after the first Escape while its search hung in the share "
              f"(searches: {tool_processes()})", flush=True)
    finally:
        if process is not None:
            stop(process)
        set_photos_setting(None)
        server.kill()
        server.wait()
        subprocess.run(["umount", "-l", mountpoint], stderr=subprocess.DEVNULL, check=False)
    wait_for_no_converter("once the share answered")
    print("the search ended once the share answered", flush=True)


def case_tool_photos(arguments, display, work):
    data = show_folder(arguments, work)
    font = os.path.join(data, "f001.fnt")
    folder = os.path.join(work, PHOTO_FOLDER)
    wanted = make_photos(folder)
    output = os.path.join(work, "出力 ünï.asc")
    for name, expected in wanted.items():
        if os.path.exists(output):
            os.remove(output)
        process = wine(arguments.win_tool, "convert", os.path.join(folder, name), "--font", font, "--out", output,
                       "--fill-screen")
        status, errors = finish(process, DEADLINE)
        if status != 0 or not os.path.exists(output):
            fail(f"{name}: status {status}, {errors!r}")
        got = picture_signature(arguments, font, output, work)
        if expected == TURNED and got == TURNED_AS_STORED:
            print(f"{name}: Wine's WIC does not read the EXIF orientation: the picture is as stored", flush=True)
        elif got != expected:
            fail(f"{name}: the picture's quadrants are {got}, not {expected}")
        else:
            print(f"{name}: converted, quadrants {got}" + (" (turned upright by its EXIF tag)"
                                                           if expected == TURNED else ""), flush=True)

    # Four colours, one a quadrant, tell every turn and mirror apart. Each TIFF is stored as its orientation
    # tag says it must be turned back (the transposes undo themselves but for the quarter turns).
    upright = Image.new("RGB", SIZE, (30, 30, 220))
    upright.paste(RED, (0, 0, SIZE[0] // 2, SIZE[1] // 2))
    upright.paste(GREEN, (SIZE[0] // 2, 0, SIZE[0], SIZE[1] // 2))
    upright.paste(CYAN, (0, SIZE[1] // 2, SIZE[0] // 2, SIZE[1]))
    stored_as = {1: None, 2: Image.Transpose.FLIP_LEFT_RIGHT, 3: Image.Transpose.ROTATE_180,
                 4: Image.Transpose.FLIP_TOP_BOTTOM, 5: Image.Transpose.TRANSPOSE, 6: Image.Transpose.ROTATE_90,
                 7: Image.Transpose.TRANSVERSE, 8: Image.Transpose.ROTATE_270}
    for orientation, transpose in stored_as.items():
        tags = TiffImagePlugin.ImageFileDirectory_v2()
        tags[0x0112] = orientation
        path = os.path.join(folder, f"orientation {orientation}.tif")
        (upright if transpose is None else upright.transpose(transpose)).save(path, tiffinfo=tags)
        if os.path.exists(output):
            os.remove(output)
        status, errors = finish(wine(arguments.win_tool, "convert", path, "--font", font, "--out", output,
                                     "--fill-screen"), DEADLINE)
        got = picture_signature(arguments, font, output, work) if status == 0 else errors
        if got != ("R", "G", "C", "B"):
            fail(f"TIFF with orientation {orientation}: {got}, not upright ('R', 'G', 'C', 'B')")
    print("TIFFs in all eight orientations come out upright", flush=True)

    with open(os.path.join(folder, "café.jpg"), "rb") as photo:
        jpeg = photo.read()
    broken = {
        "leer.jpg": (b"", "the file is empty"),
        "abgeschnitten.jpg": (jpeg[:len(jpeg) // 2], "truncated (the file ends before the image does)"),
        "rauschen.jpg": (bytes(range(256)) * 16, "not a decodable image"),
    }
    icon = os.path.join(folder, "symbol.ico")
    Image.new("RGB", (32, 32), MAGENTA).save(icon)
    for name, (content, _) in broken.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(content)
    broken["symbol.ico"] = (None, "not a photo (a ico image)")
    for name, (_, reason) in broken.items():
        path = os.path.join(folder, name)
        status, errors = finish(wine(arguments.win_tool, "convert", path, "--font", font, "--out", output,
                                     "--fill-screen"), DEADLINE)
        if status != 1 or reason not in errors or "charveil-tool convert: " not in errors:
            fail(f"{name}: status {status}, stderr {errors!r}; wanted status 1 and {reason!r}")
        print(f"{name}: refused: {errors.strip()}", flush=True)


def photo_show_folder(arguments, work):
    """A show folder with charveil-tool.exe beside the .scr."""
    data = show_folder(arguments, work)
    shutil.copy(arguments.win_tool, os.path.join(data, "charveil-tool.exe"))
    return data


def wait_for_no_converter(what):
    poll(lambda: not tool_processes(), f"a charveil-tool.exe still runs {what}")


def case_photos(arguments, display, work):
    data = photo_show_folder(arguments, work)
    folder = os.path.join(work, PHOTO_FOLDER)
    wanted = make_photos(folder)
    # What the search leaves out must never show: a hidden folder's and a thumbnail folder's photos.
    for skipped in (os.path.join(folder, ".hidden", "secret.jpg"), os.path.join(folder, "@eaDir", "thumb.jpg")):
        os.makedirs(os.path.dirname(skipped), exist_ok=True)
        Image.new("RGB", SIZE, MAGENTA).save(skipped)
    with open(os.path.join(folder, "leer.jpg"), "wb"):
        pass
    set_photos_setting(folder)
    process = wine(os.path.join(data, "charveil.scr"), "/s", cwd=data)
    try:
        if display.wait_for_window(lambda w: w[1] == "Main") is None:
            fail("no window named Main appeared")
        seen = set()
        accepted = [{SIDE_BY_SIDE}, {STACKED}, {TURNED, TURNED_AS_STORED}]

        def all_seen():
            if process.poll() is not None:
                fail(f"the show ended early with status {process.returncode}")
            screen = display.screenshot()
            found = signature(screen, width=screen.shape[1], height=screen.shape[0])
            if found == ("M",) * 4:
                fail(f"a photo the search leaves out was shown: {found}")
            seen.add(found)
            return all(choices & seen for choices in accepted)
        poll(all_seen, lambda: f"the photos were not all shown (seen: {sorted(seen)})", seconds=4 * DEADLINE)
        print(f"every photo shown: {sorted(s for s in seen if '?' not in s)}", flush=True)
        if TURNED in seen:
            print("the sideways JPEG showed upright (Wine's WIC reads its EXIF orientation)", flush=True)
        else:
            print("the sideways JPEG showed as stored (Wine's WIC does not read its EXIF orientation)", flush=True)
        status, errors = end_with_escape(display, process)
        if status != 0:
            fail(f"status {status}; stderr: {errors}")
        wait_for_no_converter("after the show ended")
        print("no charveil-tool.exe remains", flush=True)
    finally:
        stop(process)
        set_photos_setting(None)
    cache = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users")
    cached = [name for root, _, names in os.walk(cache) for name in names
              if root.endswith(os.path.join("charveil", "cache")) and name.endswith(".asc")]
    if len(cached) < len(wanted):
        fail(f"the cache under %LOCALAPPDATA%\\charveil\\cache holds {len(cached)} pictures")
    print(f"{len(cached)} pictures in %LOCALAPPDATA%\\charveil\\cache", flush=True)


def case_photo_fill(arguments, display, work):
    # A 3:2 photo on the 16:9 screen: fitted, it leaves a band either side (it spans 84 % of the width);
    # with PhotoFill it covers the screen, a sixth of it cut off above and below.
    data = photo_show_folder(arguments, work)
    folder = os.path.join(work, "fill")
    os.makedirs(folder)
    Image.new("RGB", (1200, 800), (250, 250, 250)).save(os.path.join(folder, "weiß.png"))
    set_photos_setting(folder)
    registry("add", r"HKCU\Software\charveil", "/v", "PhotoFill", "/t", "REG_DWORD", "/d", "1")
    process = wine(os.path.join(data, "charveil.scr"), "/s", cwd=data)
    try:
        if display.wait_for_window(lambda w: w[1] == "Main") is None:
            fail("no window named Main appeared")
        seen = []

        def covered():
            if process.poll() is not None:
                fail(f"the show ended early with status {process.returncode}")
            screen = display.screenshot()
            height, width = screen.shape[:2]
            seen.append(lit_bounds(screen))
            return seen[-1] is not None and spans(seen[-1], 0, 0, width, height, margin=CELL[1])
        poll(covered, lambda: f"the photo did not cover the screen (lit: {sorted(set(filter(None, seen)))[-4:]})",
             seconds=4 * DEADLINE)
        print(f"the photo covers the screen: lit {seen[-1]}", flush=True)
        escape_ends(display, process)
    finally:
        stop(process)
        set_photos_setting(None)
        subprocess.run(["timeout", "120", "wine", "reg", "delete", r"HKCU\Software\charveil", "/v", "PhotoFill", "/f"],
                       capture_output=True)


def case_photos_killed(arguments, display, work):
    data = photo_show_folder(arguments, work)
    folder = os.path.join(work, "big")
    os.makedirs(folder)
    # Large enough that a conversion lasts while the test finds it.
    for index in range(4):
        halves(RED, CYAN, index % 2 == 0).resize((6000, 4500)).save(os.path.join(folder, f"{index}.png"),
                                                                     compress_level=1)
    set_photos_setting(folder)
    process = wine(os.path.join(data, "charveil.scr"), "/s", cwd=data)
    try:
        converters = poll(tool_processes, "no charveil-tool.exe started")
        show = wine_processes("charveil.scr")
        if not show:
            fail("the show's process was not found")
        for pid in show:
            os.kill(pid, signal.SIGKILL)
        print(f"show {show} killed while charveil-tool.exe {converters} ran", flush=True)
        wait_for_no_converter("after the show was killed")
        print("the converter ended with the show", flush=True)
    finally:
        stop(process)
        set_photos_setting(None)


def case_tick_rate(arguments, display, work):
    data = show_folder(arguments, work)
    env = dict(os.environ, CHARVEIL_REPORT_TICKS="1")
    process = wine(os.path.join(data, "charveil.scr"), "/s", cwd=data, env=env)
    try:
        if display.wait_for_window(lambda w: w[1] == "Main") is None:
            fail("no window named Main appeared")
        time.sleep(arguments.seconds)  # the measured span itself, not a wait for something
        _, errors = end_with_escape(display, process)
        print(errors.strip())
    finally:
        stop(process)


CASES = {
    "show": case_show,
    "data-folder": case_data_folder,
    "input": case_input,
    "black-start": case_black_start,
    "no-font": case_no_font,
    "scan-bound": case_scan_bound,
    "photos-stalled": case_photos_stalled,
    "preview": case_preview,
    "settings": case_settings,
    "settings-checks": case_settings_checks,
    "unicode-name": case_unicode_name,
    "keep-mode": in_a_prefix_of_its_own(keep_mode),
    "change-mode": in_a_prefix_of_its_own(change_mode),
    "monitor-change": in_a_prefix_of_its_own(monitor_change),
    "setup": case_setup,
    "tool-photos": case_tool_photos,
    "photos": case_photos,
    "photo-fill": case_photo_fill,
    "photos-killed": case_photos_killed,
    "tick-rate": case_tick_rate,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--scr", required=True)
    parser.add_argument("--parent", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--win-tool", help="charveil-tool.exe, for the photo cases")
    parser.add_argument("--setup", help="charveil-setup.exe, beside the folder of the zip's files")
    parser.add_argument("--version", help="the version the setup program installs")
    parser.add_argument("--seconds", type=float, default=30)
    arguments = parser.parse_args()
    for name in ("scr", "parent", "driver", "tool", "win_tool", "setup"):
        if getattr(arguments, name) is not None:
            setattr(arguments, name, os.path.abspath(getattr(arguments, name)))
    if "WINEPREFIX" not in os.environ or "DISPLAY" not in os.environ:
        fail("run inside wine_session.py (no WINEPREFIX or DISPLAY)")
    with tempfile.TemporaryDirectory(prefix="charveil-wine-") as work:
        CASES[arguments.case](arguments, Display(), work)
    print("passed")


if __name__ == "__main__":
    main()
