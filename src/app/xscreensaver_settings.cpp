// Reading XScreenSaver's settings as lines and settings, and adding charveil to programs:.
#include "app/xscreensaver_settings.h"

#include <algorithm>
#include <vector>

namespace charveil {
namespace {

// A setting's physical lines, [first, last]: a line ending in a backslash goes on in the next one.
struct Setting {
  std::string name;  // without a resource path: *programs and XScreenSaver.programs are programs
  std::size_t first = 0;
  std::size_t last = 0;
};

// What Parse returns. When `error` is set, parsing stopped at errorLine (counted from 1) and
// `settings` holds just what came before it. The settings refer to `lines` by index, so they no
// longer fit once lines are inserted or erased.
struct SettingsFile {
  std::vector<std::string> lines;  // without their line ends
  std::vector<Setting> settings;
  std::int32_t errorLine = 0;
  std::string error;
};

// One entry of programs:, where its text begins.
struct Entry {
  // The line is an index from 0 into SettingsFile::lines and the column an offset in that physical
  // line, so an edit can go straight to the entry's first character, even when the value runs over
  // several lines.
  std::size_t line = 0;
  std::size_t column = 0;
  std::string text;
};

// Replaces the lines [first, first + count) by `with` (an insertion when count is 0).
struct LineChange {
  std::size_t first = 0;
  std::size_t count = 0;
  std::vector<std::string> with;
};

// The carriage return counts as space, so that files with CR LF line ends trim and split like the
// others.
constexpr std::string_view kSpace = " \t\r";

// The result is a view into `text` and is valid only as long as that is; blank text gives an empty
// view.
std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Carriage returns at the end are looked past, so a backslash before CR LF still continues the
// line.
bool Continues(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return !line.empty() && line.back() == '\\';
}

// An empty name fails, which is how Parse refuses a line with no colon or with nothing before it.
bool IsResourceName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == '*';
  });
}

std::string Quoted(std::string_view line) {
  constexpr std::size_t kShown = 60;
  const std::string_view text = Trimmed(line);
  return "\"" + std::string(text.substr(0, kShown)) + (text.size() > kShown ? "...\"" : "\"");
}

SettingsFile Parse(std::string_view text) {
  SettingsFile file;
  for (std::size_t start = 0; start < text.size();) {
    // Without a further newline the line runs to the end of the text. A final newline starts no
    // extra empty line: both "a\n" and "a" give one line.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    file.lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  for (std::size_t i = 0; i < file.lines.size(); ++i) {
    const std::string& line = file.lines[i];
    const auto number = static_cast<std::int32_t>(i + 1);
    if (line.find('\0') != std::string::npos) {
      file.errorLine = number;
      file.error = "holds a NUL byte: this is no settings file";
      return file;
    }
    const std::string_view trimmed = Trimmed(line);
    // Blank lines and comments are looked for only where a setting could start. Inside a continued
    // value, a line beginning with # or ! is part of the value.
    if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == '!') continue;
    const std::size_t colon = line.find(':');
    const std::string_view name =
        colon == std::string::npos ? std::string_view() : Trimmed(std::string_view(line).substr(0, colon));
    if (!IsResourceName(name)) {
      file.errorLine = number;
      file.error = Quoted(line) + " is neither a setting (name: value) nor a comment";
      return file;
    }
    Setting setting;
    // Cuts after the last dot or star: in XScreenSaver.programs the dot is at 12, so the name
    // starts at 13.
    setting.name = std::string(name.substr(name.find_last_of(".*") == std::string_view::npos
                                               ? 0
                                               : name.find_last_of(".*") + 1));
    setting.first = i;
    while (Continues(file.lines[i]) && i + 1 < file.lines.size()) ++i;
    // The loop above has moved `i` to the last continued line, so the outer loop goes on after the
    // whole setting. A backslash on the file's last line ends the setting there.
    setting.last = i;
    file.settings.push_back(setting);
  }
  return file;
}

// The entries of a setting's value: its lines joined without their continuing backslashes, cut at each \n.
std::vector<Entry> Entries(const SettingsFile& file, const Setting& setting) {
  std::string joined;
  // Grows in step with `joined`, so where[k] tells where joined[k] stands in the file. Entries are
  // cut from the joined text, but edits are made to the physical lines.
  std::vector<std::pair<std::size_t, std::size_t>> where;  // the line and column of each character of `joined`
  for (std::size_t line = setting.first; line <= setting.last; ++line) {
    std::string_view part = file.lines[line];
    while (!part.empty() && part.back() == '\r') part.remove_suffix(1);
    if (Continues(part)) part.remove_suffix(1);
    // Only the first line carries the name. Parse has made sure that it has a colon.
    const std::size_t start = line == setting.first ? part.find(':') + 1 : 0;
    for (std::size_t column = start; column < part.size(); ++column) {
      joined += part[column];
      where.emplace_back(line, column);
    }
  }
  std::vector<Entry> entries;
  // The separator is the two characters backslash and n, not a newline. Without another one, `end`
  // is the size and adding 2 ends the loop.
  for (std::size_t start = 0; start <= joined.size();) {
    const std::size_t end = std::min(joined.find("\\n", start), joined.size());
    const std::size_t text = joined.find_first_not_of(kSpace, start);
    // Blank pieces are no entries and take no index: "a \n \n b" gives a at 0 and b at 1. When
    // only space is left, `text` is npos, which is never below `end`.
    if (text < end) {
      const std::string_view entry = Trimmed(std::string_view(joined).substr(text, end - text));
      entries.push_back({where[text].first, where[text].second, std::string(entry)});
    }
    start = end + 2;
  }
  return entries;
}

// Whether an entry ([-] [visual:] ["label"] command arguments) runs charveil; `off` says whether it is
// turned off by its "-".
bool RunsCharveil(std::string_view entry, bool* off) {
  const auto skipSpace = [&entry] { entry.remove_prefix(std::min(entry.find_first_not_of(kSpace), entry.size())); };
  const auto word = [&entry] { return entry.substr(0, std::min(entry.find_first_of(kSpace), entry.size())); };
  skipSpace();
  *off = entry.starts_with('-');
  if (*off) entry.remove_prefix(1);
  skipSpace();
  // A visual ("GL:", "default-n:"), with or without a space after it.
  if (const std::size_t colon = word().find(':'); colon != std::string_view::npos && colon > 0 &&
                                                  IsResourceName(entry.substr(0, colon))) {
    // Only a colon in the first word, after a plain name, counts as a visual. In "/opt/a:b" the
    // slash rules that out, and the word stays the command.
    entry.remove_prefix(colon + 1);
  }
  skipSpace();
  // Without a closing quote, find gives npos, and adding 1 wraps to 0, so nothing is removed.
  if (entry.starts_with('"')) entry.remove_prefix(std::min(entry.find('"', 1) + 1, entry.size()));
  skipSpace();
  const std::string_view command = word();
  const std::size_t slash = command.rfind('/');
  // Compares the last part of the path exactly: "/usr/bin/charveil" matches, "charveil-old" does
  // not.
  return command.substr(slash == std::string_view::npos ? 0 : slash + 1) == "charveil";
}

std::string EntryLine(bool continues) {
  return "\t\t\t\t" + std::string(kSaverEntry) + "\t\t\t\t    \\n" + (continues ? "\\" : "");
}

// The change that adds the entry after the last entry of `programs`.
LineChange AddEntry(const SettingsFile& file, const Setting& programs, const std::vector<Entry>& entries) {
  // With no entries the new one goes right after the line that holds the name.
  const std::size_t last = entries.empty() ? programs.first : entries.back().line;
  std::string line = file.lines[last];
  std::string ending;
  while (!line.empty() && line.back() == '\r') {
    ending += '\r';
    line.pop_back();
  }
  const bool continues = Continues(line);
  if (continues) line.pop_back();
  // The last entry must end with \n, or the new one would be read as its arguments.
  const std::size_t text = line.find_last_not_of(kSpace);
  if (!entries.empty() && !std::string_view(line).substr(0, text + 1).ends_with("\\n")) line.insert(text + 1, " \\n");
  // The old line now has to continue into the new one, and the new one continues only if the old
  // line did. So lines that followed in the setting stay in it, and a setting that ended here
  // takes in nothing after it.
  return {last, 1, {line + "\\" + ending, EntryLine(continues)}};
}

// The change that gives a setting `value`, keeping its name and the space after the colon.
LineChange SetValue(const SettingsFile& file, const Setting& setting, std::string_view value) {
  const std::string& line = file.lines[setting.first];
  const std::size_t colon = line.find(':');
  const std::size_t space = line.find_first_not_of(" \t", colon + 1);
  // An empty value, or one right after the colon, gets a tab: "mode:random" becomes "mode:\tone",
  // while "mode:  random" keeps its two spaces.
  const std::string gap = space == std::string::npos || space == colon + 1 ? std::string("\t")
                                                                           : line.substr(colon + 1, space - colon - 1);
  // Replaces every physical line of the setting, so no continuation of the old value is left
  // behind as a line of its own.
  return {setting.first, setting.last - setting.first + 1, {line.substr(0, colon + 1) + gap + std::string(value)}};
}

std::string ValueOf(const SettingsFile& file, const Setting& setting) {
  const std::string_view line = file.lines[setting.first];
  return std::string(Trimmed(line.substr(line.find(':') + 1)));
}

}  // namespace

SaverListEdit AddToSaverList(std::string_view settings, bool select) {
  SaverListEdit edit;
  SettingsFile file = Parse(settings);
  if (!file.error.empty()) {
    edit.errorLine = file.errorLine;
    edit.error = file.error;
    return edit;
  }
  // Changes are gathered against the lines as parsed and applied at the end, because `programs`
  // and the entries keep indexes into them.
  std::vector<LineChange> changes;
  std::vector<std::string> appended;
  const Setting* programs = nullptr;
  for (const Setting& setting : file.settings) {
    if (setting.name != "programs") continue;
    if (programs != nullptr) {
      edit.errorLine = static_cast<std::int32_t>(setting.first + 1);
      edit.error = "a second programs: setting (the first is on line " + std::to_string(programs->first + 1) +
                   "): which list is meant is not clear";
      return edit;
    }
    programs = &setting;
  }
  if (programs == nullptr) {
    appended = {"programs:\t\\", EntryLine(false)};
    edit.index = 0;
    edit.savers = 1;
    edit.added = true;
  } else {
    const std::vector<Entry> entries = Entries(file, *programs);
    // Stops at the first entry that runs charveil; later ones are left as they are.
    for (std::size_t i = 0; i < entries.size() && edit.index < 0; ++i) {
      bool off = false;
      if (!RunsCharveil(entries[i].text, &off)) continue;
      edit.index = static_cast<std::int32_t>(i);
      if (off) {
        std::string line = file.lines[entries[i].line];
        // The entry's text begins at its "-", so erasing one character at its column turns it on
        // and leaves the rest of the line alone.
        line.erase(entries[i].column, 1);
        changes.push_back({entries[i].line, 1, {line}});
        edit.added = true;
      }
    }
    edit.savers = static_cast<std::int32_t>(entries.size());
    if (edit.index < 0) {
      changes.push_back(AddEntry(file, *programs, entries));
      // The new entry's index is the old count: with 3 entries it gets index 3, and savers becomes
      // 4.
      edit.index = edit.savers++;
      edit.added = true;
    }
  }
  if (select) {
    // Built only now, since selected: needs the final index.
    const std::pair<const char*, std::string> wanted[] = {{"mode", "one"}, {"selected", std::to_string(edit.index)}};
    for (const auto& [name, value] : wanted) {
      bool found = false;
      // Goes through all settings of that name without stopping at the first, so duplicates end up
      // with the same value.
      for (const Setting& setting : file.settings) {
        if (setting.name != name) continue;
        found = true;
        // ValueOf reads the first line only, so a value over several lines is rewritten as one.
        if (ValueOf(file, setting) == value && setting.first == setting.last) continue;
        changes.push_back(SetValue(file, setting, value));
        edit.selected = true;
      }
      if (!found) {
        appended.push_back(std::string(name) + ":\t" + value);
        edit.selected = true;
      }
    }
  }
  if (!edit.changed()) {
    // Returns the input byte for byte, with or without its final newline.
    edit.text = std::string(settings);
    return edit;
  }
  // From the bottom up, so that each change finds its lines where they were.
  std::sort(changes.begin(), changes.end(), [](const LineChange& a, const LineChange& b) { return a.first > b.first; });
  std::vector<std::string>& lines = file.lines;
  const bool endedWithNewline = settings.empty() || settings.back() == '\n';
  for (const LineChange& change : changes) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(change.first),
                lines.begin() + static_cast<std::ptrdiff_t>(change.first + change.count));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(change.first), change.with.begin(), change.with.end());
  }
  if (!appended.empty()) {
    // A last line that goes on would take the first appended line into its value.
    if (!lines.empty() && Continues(lines.back())) lines.emplace_back();
    lines.insert(lines.end(), appended.begin(), appended.end());
  }
  for (const std::string& line : lines) edit.text += line + "\n";
  // Keeps a missing final newline missing, unless settings were appended, which end with one.
  if (!endedWithNewline && appended.empty() && !edit.text.empty()) edit.text.pop_back();
  return edit;
}

SaverListEdit NewSaverList(std::string_view appDefaults, bool select) {
  const SettingsFile file = Parse(appDefaults);
  SaverListEdit refused;
  if (!file.error.empty()) {
    refused.errorLine = file.errorLine;
    refused.error = file.error;
    return refused;
  }
  const auto programs = std::find_if(file.settings.begin(), file.settings.end(),
                                     [](const Setting& setting) { return setting.name == "programs"; });
  if (programs == file.settings.end() || Entries(file, *programs).empty()) {
    // errorLine stays 0 here, as no single line is at fault.
    refused.error = "no *programs: setting with savers in it";
    return refused;
  }
  std::string text =
      "# XScreenSaver's settings, begun by charveil --add-to-xscreensaver with the stock list of savers;\n"
      "# every setting not written here keeps XScreenSaver's default.\n\n";
  // Only the text up to the colon is replaced, so "*programs:" becomes "programs:". The value and
  // its continued lines are copied with their backslashes, which lets AddToSaverList parse the
  // result like an existing file.
  const std::string& first = file.lines[programs->first];
  text += "programs:" + first.substr(first.find(':') + 1) + "\n";
  for (std::size_t line = programs->first + 1; line <= programs->last; ++line) text += file.lines[line] + "\n";
  return AddToSaverList(text, select);
}

}  // namespace charveil
