#!/usr/bin/python3
"""Checks what the packaged Windows programs carry: the icon (group 101, 16, 32, 48 and 256 px), the
version resource (this version, the program's own file name), the manifest (per-monitor DPI awareness
v2, common controls 6, the supported Windows versions, no elevation), and no debugging information.
Read with icoutils' wrestool and icotool and mingw-w64's objdump.

  check_resources.py --version 1.0.0 --objdump OBJDUMP PROGRAM...
"""

import argparse
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

ICON_SIZES = ["16", "32", "48", "256"]
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
WINDOWS_7 = "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"


def resource(program, kind, name=None):
    """Resource `kind` (`name`) of the program: an icon group as an .ico file, anything else as stored."""
    command = ["wrestool", "--extract", f"--type={kind}", program]
    if kind != 14:
        command.insert(2, "--raw")
    if name is not None:
        command.insert(2, f"--name={name}")
    return subprocess.run(command, capture_output=True, check=True).stdout


VERSION_KEYS = ("FileVersion", "ProductVersion", "OriginalFilename")


def version_strings(raw):
    """Values of a raw version resource's string table, {key: value}: each entry is its lengths and type
    (three 16-bit words, read here as characters before the key), the key, padding, the value."""
    words = [word for word in raw.decode("utf-16-le", errors="replace").split("\0") if word]
    found = {}
    for i, word in enumerate(words[:-1]):
        for key in VERSION_KEYS:
            if word.endswith(key) and key not in found:
                found[key] = words[i + 1]
    return found


def check(program, version, objdump):
    problems = []
    name = os.path.basename(program)
    with tempfile.TemporaryDirectory() as work:
        icon = os.path.join(work, "icon.ico")
        with open(icon, "wb") as out:
            out.write(resource(program, 14, 101))
        listing = subprocess.run(["icotool", "--list", icon], capture_output=True, text=True).stdout
        sizes = sorted((line.split("--width=")[1].split()[0] for line in listing.splitlines() if "--width=" in line),
                       key=int)
        if sizes != ICON_SIZES:
            problems.append(f"icon 101 has the sizes {sizes}, not {ICON_SIZES}")
    strings = version_strings(resource(program, 16))
    for key, wanted in (("FileVersion", version), ("ProductVersion", version), ("OriginalFilename", name)):
        if strings.get(key) != wanted:
            problems.append(f"the version resource's {key} is {strings.get(key)!r}, not {wanted!r}")
    manifest = ElementTree.fromstring(resource(program, 24, 1))
    text = ElementTree.tostring(manifest, encoding="unicode")
    found = {element.tag.split("}")[1]: (element.text or "", element.attrib) for element in manifest.iter()}
    if "PerMonitorV2" not in found.get("dpiAwareness", ("",))[0]:
        problems.append("the manifest asks for no per-monitor DPI awareness v2")
    controls = [element.attrib for element in manifest.iter() if element.tag.endswith("assemblyIdentity")
                and element.attrib.get("name") == "Microsoft.Windows.Common-Controls"]
    if not controls or controls[0].get("version") != "6.0.0.0":
        problems.append("the manifest names no common controls 6")
    for system in (WINDOWS_10, WINDOWS_7):
        if system not in text:
            problems.append(f"the manifest does not list the Windows version {system}")
    if found.get("requestedExecutionLevel", ("", {}))[1].get("level") != "asInvoker":
        problems.append("the manifest does not run the program as its user")
    sections = subprocess.run([objdump, "--section-headers", program], capture_output=True, text=True,
                              check=True).stdout
    if ".debug" in sections:
        problems.append("the program carries debugging information (not stripped)")
    return [f"{name}: {problem}" for problem in problems]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--version", required=True)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("programs", nargs="+")
    arguments = parser.parse_args()
    problems = [problem for program in arguments.programs for problem in check(program, arguments.version,
                                                                               arguments.objdump)]
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    if problems:
        sys.exit(1)
    print(f"icon, version and manifest in {', '.join(map(os.path.basename, arguments.programs))}; stripped")


if __name__ == "__main__":
    main()
