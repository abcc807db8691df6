"""Installation: `cmake --install` into a fresh prefix puts every file in place and the installed program
runs; CPack's Debian package holds the same files, with dependencies found from the shared libraries.

Usage: install_test.py CASE --build DIR --version V --prefix P   (CASE: install or deb; P: the prefix the
build was configured with, where the package installs)
"""

import argparse
import glob
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PICTURES = sorted(os.path.basename(p) for p in glob.glob(os.path.join(SOURCE, "assets", "*.asc")))
FILES = ["bin/charveil", "bin/charveil-tool", "libexec/xscreensaver/charveil",
         "share/xscreensaver/config/charveil.xml", "share/applications/screensavers/charveil.desktop",
         "share/man/man6/charveil.6.gz", "share/man/man1/charveil-tool.1.gz", "share/doc/charveil/copyright",
         "share/doc/charveil/changelog.gz",
         "share/doc/charveil/README.md.gz", "share/charveil/f001.fnt", "share/charveil/intro.clp",
         *(f"share/charveil/{p}" for p in PICTURES)]
PROGRAMS = ["bin/charveil", "bin/charveil-tool", "libexec/xscreensaver/charveil"]


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def run(*command):
    result = subprocess.run(list(command), capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"{' '.join(command)} failed with status {result.returncode}: {result.stderr}")
    return result.stdout


def case_install(arguments, work):
    prefix = os.path.join(work, "prefix")
    run("cmake", "--install", arguments.build, "--prefix", prefix)
    missing = [f for f in FILES if not os.path.isfile(os.path.join(prefix, f))]
    if missing:
        fail(f"not installed: {missing}")
    not_executable = [p for p in PROGRAMS if not os.access(os.path.join(prefix, p), os.X_OK)]
    if not_executable:
        fail(f"not executable: {not_executable}")
    for program in ("bin/charveil", "libexec/xscreensaver/charveil"):
        version = run(os.path.join(prefix, program), "--version").strip()
        if version != f"charveil {arguments.version}":
            fail(f"{program} --version printed {version!r}")
    settings = xml.etree.ElementTree.parse(os.path.join(prefix, "share/xscreensaver/config/charveil.xml")).getroot()
    if settings.get("name") != "charveil" or settings.find("command").get("arg") != "--root":
        fail("the settings description does not run charveil --root")
    if not any(option.get("arg") == "--dir %" for option in settings):
        fail("the settings description has no data folder option")
    photos = [option for option in settings if option.get("arg") == "--photos %"]
    if not photos or photos[0].tag != "file" or photos[0].get("_label") != "Photo folder":
        fail("the settings description has no photo folder option with a Browse button")
    hold = [option for option in settings if option.get("arg") == "--hold %"]
    if not hold or [hold[0].get(key) for key in ("type", "low", "high", "default")] != ["spinbutton", "1", "300", "10"]:
        fail("the settings description has no hold in seconds, a spin button from 1 to 300 with 10 by default")
    # The settings window is as wide as the first paragraph of the description and its last line (the
    # credit), which it does not wrap; XScreenSaver's own stay below about 100 characters there.
    paragraphs = [" ".join(p.split()) for p in settings.find("_description").text.strip().split("\n\n")]
    if len(paragraphs[0]) > 100 or len(paragraphs[-1]) > 100:
        fail(f"the description's first or last paragraph would widen the settings window: {paragraphs}")
    labels = [option.get("_label") for option in settings if option.get("_label")]
    if any(len(label) > 40 for label in labels):
        fail(f"labels that widen the settings dialog: {labels}")
    with open(os.path.join(prefix, "share/applications/screensavers/charveil.desktop")) as entry:
        text = entry.read()
        if "/libexec/xscreensaver/charveil --root\n" not in text:
            fail("the desktop entry does not run the saver with --root")
        if "OnlyShowIn=MATE;XFCE;\n" not in text:
            fail("the desktop entry is not shown to mate-screensaver and xfce4-screensaver")
    with open(os.path.join(prefix, "share/doc/charveil/copyright")) as copyright:
        text = copyright.read()
    if "Files: *\nCopyright: 2026 The charveil authors\nLicense: Expat\n" not in text or "all rights" in text:
        fail("the copyright file does not put the program under the MIT (Expat) licence")
    print(f"{len(FILES)} files installed; charveil --version runs")


def case_deb(arguments, work):
    run("cpack", "-G", "DEB", "--config", os.path.join(arguments.build, "CPackConfig.cmake"), "-B", work)
    package = os.path.join(work, f"charveil_{arguments.version}_amd64.deb")
    if not os.path.isfile(package):
        fail(f"no {os.path.basename(package)}; made: {os.listdir(work)}")
    listed = {line.split()[-1].lstrip(".") for line in run("dpkg-deb", "-c", package).splitlines()}
    missing = [f for f in FILES if os.path.join(arguments.prefix, f) not in listed]
    if missing:
        fail(f"not in the package: {missing}")
    depends = run("dpkg-deb", "-f", package, "Depends")
    for library in ("libsdl2", "libx11", "libxext", "libjpeg62-turbo", "libgdk-pixbuf-2.0-0", "libc6"):
        if library not in depends:
            fail(f"the package does not depend on {library}: {depends.strip()}")
    recommends = run("dpkg-deb", "-f", package, "Recommends")
    for loader in ("webp-pixbuf-loader", "heif-gdk-pixbuf"):
        if loader not in recommends:
            fail(f"the package does not recommend {loader}: {recommends.strip()}")
    maintainer = run("dpkg-deb", "-f", package, "Maintainer").strip()
    if "@localhost" in maintainer or "@" not in maintainer:
        fail(f"no real maintainer address: {maintainer!r}")
    print(f"{os.path.basename(package)} holds the {len(FILES)} files; Depends: {depends.strip()}")
    check_lintian(arguments, work, package)


def check_lintian(arguments, work, package):
    """lintian's verdict on the package as Debian has it, under /usr: no error, and every tag it reports
    printed for the log. A build configured for another prefix is packed again under /usr for this."""
    if arguments.prefix != "/usr":
        usr = os.path.join(work, "usr")
        run("cpack", "-G", "DEB", "--config", os.path.join(arguments.build, "CPackConfig.cmake"), "-B", usr,
            "-D", "CPACK_PACKAGING_INSTALL_PREFIX=/usr")
        package = os.path.join(usr, os.path.basename(package))
    result = subprocess.run(["lintian", "--tag-display-limit", "0", package], capture_output=True, text=True)
    report = result.stdout.strip()
    print("lintian:", report or "(nothing to report)")
    errors = [line for line in report.splitlines() if line.startswith("E:")]
    if errors or result.returncode not in (0, 1) or "internal error" in result.stderr:
        fail(f"lintian reports errors (status {result.returncode}): {errors} {result.stderr.strip()}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=["install", "deb"])
    parser.add_argument("--build", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--prefix", required=True)
    arguments = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="charveil-install-") as work:
        {"install": case_install, "deb": case_deb}[arguments.case](arguments, work)
    print("passed")


if __name__ == "__main__":
    main()
