// The list of savers in XScreenSaver's settings (~/.xscreensaver, or the stock list of its app-defaults
// file), and the edit that puts charveil in it, keeping every other line as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace charveil {

// What the programs: entry runs.
inline constexpr std::string_view kSaverEntry = "charveil --root";

struct SaverListEdit {
  std::string text;            // the file's new content (the old one when nothing changed)
  std::int32_t index = -1;     // charveil's place in programs:, from 0 (what selected: counts)
  std::int32_t savers = 0;     // the entries of programs: after the edit
  bool added = false;          // the entry was added, or an entry turned off ("-") was turned on
  bool selected = false;       // mode: and selected: were changed to make it the one saver
  std::int32_t errorLine = 0;  // from 1; with `error` set the file was refused and nothing changed
  std::string error;

  bool changed() const { return added || selected; }
};

// Puts kSaverEntry at the end of the programs: of `settings` (the text of ~/.xscreensaver) unless an entry
// already runs charveil; with `select` also sets mode: one and selected: to its place (added at the end
// when missing). Refuses, naming the line, a file that is not made of settings ("name: value", continued
// by a backslash at the end of a line), comments and blank lines, or that has two programs: settings.
SaverListEdit AddToSaverList(std::string_view settings, bool select);

// The text of a new ~/.xscreensaver: the stock programs: of `appDefaults` (the text of XScreenSaver's
// app-defaults file, "*programs:") as it is written there, with kSaverEntry added, as AddToSaverList
// does. Refuses an app-defaults file that cannot be read as settings or lists no savers.
SaverListEdit NewSaverList(std::string_view appDefaults, bool select);

}  // namespace charveil
