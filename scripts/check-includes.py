#!/usr/bin/env python3
"""Checks that no file under src/ includes a header of a layer above its own.

Each folder may include only the folders listed for it below (its own among them); the program entries
directly in src/ may include anything. Prints every include that breaks the plan and exits 1 when there
is one. Usage: check-includes.py [ROOT] (default: the repository this script is in).
"""
import pathlib
import re
import sys

CORE = {"imaging"}
ALLOWED = {
    "imaging": CORE,
    "clip": CORE | {"clip"},
    "art": CORE | {"art"},
    "convert": CORE | {"art", "convert"},
    # The platform interface, then the backends over it.
    "platform": CORE | {"platform"},
    "platform/fit": CORE | {"platform", "platform/fit"},
    "platform/headless": CORE | {"platform", "platform/headless"},
    # The POSIX pieces the Linux program shares: the stop signals and the timed waits (on the platform's
    # clock), and the photo jobs that implement the show's own PhotoJobs interface (so they see the show's
    # headers, and the show never sees them).
    "platform/posix": CORE | {"app", "platform", "platform/posix"},
    "platform/sdl": CORE | {"platform", "platform/fit", "platform/posix", "platform/sdl"},
    "platform/x11": CORE | {"platform", "platform/fit", "platform/posix", "platform/x11"},
    # The Windows backend, with the photo jobs and setup that implement PhotoJobs there.
    "platform/win32": CORE | {"app", "platform", "platform/fit", "platform/win32"},
    # The show: the core and the platform interface, never a backend.
    "app": CORE | {"clip", "art", "convert", "platform", "app"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    src = root / "src"
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".cpp", ".rc"} or not path.is_file():
            continue
        folder = path.parent.relative_to(src).as_posix()
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1).rsplit("/", 1)[0] if "/" in match.group(1) else folder
            if folder == ".":
                ok = target in ALLOWED
            else:
                ok = target in ALLOWED.get(folder, set())
            if not ok:
                problems.append(f"{path.relative_to(root)}:{number}: {folder} includes {match.group(1)}")
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) break the layers")
        return 1
    print("every include keeps to the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
