"""The build without SDL2: configuring refuses, naming the package to install, unless CHARVEIL_SAVER_ONLY
asks for the saver alone, which the configure step says; that build's charveil then runs only as a saver.

Usage: without_sdl_test.py SOURCE
"""

import os
import subprocess
import sys
import tempfile


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def configure(source, build, *options):
    # CMAKE_DISABLE_FIND_PACKAGE_SDL2 hides the installed SDL2 from find_package, as on a machine without it.
    return subprocess.run(["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=",
                           "-DCHARVEIL_BENCH=OFF", "-DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON", *options],
                          capture_output=True, text=True)


def main():
    source = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="charveil-without-sdl-") as work:
        refused = configure(source, os.path.join(work, "refused"))
        if refused.returncode == 0:
            fail("configuring without SDL2 succeeded")
        if "libsdl2-dev" not in refused.stderr or "CHARVEIL_SAVER_ONLY" not in refused.stderr:
            fail(f"the refusal names neither the package nor the option: {refused.stderr}")
        print("refused:", " ".join(refused.stderr.split())[:200])

        build = os.path.join(work, "saver")
        saver = configure(source, build, "-DCHARVEIL_SAVER_ONLY=ON")
        if saver.returncode != 0:
            fail(f"configuring the saver alone failed: {saver.stderr}")
        if "as a saver only" not in saver.stdout:
            fail(f"the configure step does not say that it builds the saver alone: {saver.stdout}")
        built = subprocess.run(["cmake", "--build", build, "--target", "charveil", "-j", "2"],
                               capture_output=True, text=True)
        if built.returncode != 0:
            fail(f"the saver alone does not build: {built.stdout[-2000:]}")
        program = os.path.join(build, "charveil")
        linked = subprocess.run(["ldd", program], capture_output=True, text=True).stdout
        if "libSDL2" in linked:
            fail(f"the saver-only charveil links SDL2: {linked}")
        standalone = subprocess.run([program], capture_output=True, text=True, timeout=60)
        if standalone.returncode != 1 or "--root" not in standalone.stderr:
            fail(f"without --root it ended with {standalone.returncode} and said {standalone.stderr!r}")
        print("saver only:", standalone.stderr.strip())
    print("passed")


if __name__ == "__main__":
    main()
