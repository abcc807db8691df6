"""A private Xorg on the dummy video driver: an X server whose display has modes to switch between.

Xvfb offers its one mode only; Xorg's dummy driver offers, through RandR as a monitor's would be, the
modes its configuration lists besides standard ones of its own. The configuration is written here, for the modes asked (the first is
the one it starts in). Xorg starts without input devices (xdotool's input goes through XTEST, which
needs none) and on the virtual terminal it was started from, without taking it over.
"""

import os

from xvfb_session import ServerDidNotStart, XSession

# Standard timings (VESA and CEA-861) of the modes a test may ask for.
MODE_LINES = {
    (1920, 1080): "148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync",
    (1024, 768): "65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync",
}

CONFIGURATION = """\
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam {video_kib}
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
{mode_lines}
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes {mode_names}
    Virtual {width} {height}
  EndSubSection
EndSection
"""


class XorgSession(XSession):
    """Xorg on :N (the first free display), its configuration and log in `folder`. Raises ServerDidNotStart,
    naming the log's errors, where Xorg is missing or refuses to start."""

    def __init__(self, folder, modes=((1920, 1080), (1024, 768))):
        width, height = modes[0]
        configuration = os.path.join(folder, "xorg.conf")
        with open(configuration, "w") as out:
            out.write(CONFIGURATION.format(
                # In KiB: the 32-bit frame buffer of the first mode, the largest, and as much again to spare.
                video_kib=2 * width * height * 4 // 1024,
                mode_lines="\n".join(f'  Modeline "{w}x{h}" {MODE_LINES[w, h]}' for w, h in modes),
                mode_names=" ".join(f'"{w}x{h}"' for w, h in modes), width=width, height=height))
        self.log_path = os.path.join(folder, "xorg.log")
        with open(os.path.join(folder, "xorg.stderr"), "w+") as errors:
            try:
                super().__init__(["Xorg", "-config", configuration, "-noreset", "-logfile", self.log_path,
                                  "-nolisten", "tcp", "-sharevts", "-novtswitch"], stderr=errors)
            except FileNotFoundError:
                raise ServerDidNotStart("Xorg is not installed") from None
            except ServerDidNotStart:
                errors.seek(0)
                lines = [line.strip() for line in errors if line.strip() not in ("", "(EE)")]
                # Xorg's own fatal errors are the lines marked (EE); a wrapper's refusal is its last line.
                reasons = [line for line in lines if line.startswith("(EE)")] or lines[-1:]
                raise ServerDidNotStart("Xorg did not start: " + ("; ".join(reasons) or "no reason given")) from None
