// Reading, backing up and replacing ~/.xscreensaver for --add-to-xscreensaver.
#include "app/xscreensaver_setup.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "app/xscreensaver_settings.h"
#include "imaging/binary_file.h"

namespace charveil {
namespace {

// A settings file is a few kilobytes; anything this large is something else.
constexpr std::size_t kLargestSettings = 4u << 20;

// An empty file gives an empty string, while nullopt means failure, with the reason left in
// `problem`. The size is checked after each chunk, so an endless or huge input stops at most one
// 16 KiB buffer past the limit; exactly 4 MiB still passes.
std::optional<std::string> ReadText(const std::filesystem::path& path, std::string* problem) {
  const OwnedFile in = OpenForReading(path, problem);
  if (in == nullptr) return std::nullopt;
  std::string text;
  char buffer[16384];
  std::size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
    text.append(buffer, read);
    if (text.size() > kLargestSettings) {
      *problem = "larger than any settings file (over 4 MiB)";
      return std::nullopt;
    }
  }
  // fread returns 0 at the end of the file and on an error alike. Without this test a partly read
  // file would pass as whole and later be written back cut short.
  if (std::ferror(in.get()) != 0) {
    *problem = "cannot be read";
    return std::nullopt;
  }
  return text;
}

bool WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  // Buffered text may reach the disk only here, so the state is tested after the close; a full
  // disk could otherwise go unnoticed.
  file.close();
  return !file.fail();
}

// Writes `text` beside `target` and renames it into place, with the permissions of `like` when it exists.
bool Replace(const std::filesystem::path& target, const std::string& text, const std::filesystem::path* like,
             std::string* problem) {
  // The same directory keeps both names on one file system, which rename needs. The suffix is
  // appended to the file name itself: .xscreensaver becomes .xscreensaver.charveil-new.
  std::filesystem::path temporary = target;
  temporary += ".charveil-new";
  std::error_code error;
  if (!WriteText(temporary, text)) {
    *problem = "cannot write " + temporary.string();
    std::filesystem::remove(temporary, error);
    return false;
  }
  // Done before the rename, so the new file does not first appear under its final name with
  // default permissions. A failure here does not stop the replacement, since rename sets `error`
  // afresh.
  if (like != nullptr) {
    std::filesystem::permissions(temporary, std::filesystem::status(*like, error).permissions(), error);
  }
  std::filesystem::rename(temporary, target, error);
  if (error) {
    *problem = "cannot rename " + temporary.string() + " to it: " + error.message();
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

std::string Said(const SaverListEdit& edit, bool began) {
  std::string said;
  if (began) {
    // `savers` counts the added entry too, so 201 savers are reported as 200 stock ones.
    said = "began it with XScreenSaver's " + std::to_string(edit.savers - 1) + " stock savers and \"" +
           std::string(kSaverEntry) + "\" as saver " + std::to_string(edit.index);
  } else if (edit.added) {
    said = "listed \"" + std::string(kSaverEntry) + "\" in programs: as saver " + std::to_string(edit.index) + " of " +
           std::to_string(edit.savers);
  } else {
    said = "programs: already lists charveil as saver " + std::to_string(edit.index);
  }
  if (edit.selected) said += "; made it the one saver (mode: one, selected: " + std::to_string(edit.index) + ")";
  return said;
}

}  // namespace

// Reading and editing happen in memory first; the first write comes after every refusal of the
// content, so a refused file stays as it was.
int AddToXScreenSaver(const std::filesystem::path& settingsFile, const std::filesystem::path& appDefaults, bool select,
                      std::ostream& out, std::ostream& err) {
  std::error_code error;
  // Through a link, the file it names is the one to change.
  const std::filesystem::file_status status = std::filesystem::symlink_status(settingsFile, error);
  const bool exists = std::filesystem::exists(status);
  // Renaming onto the link itself would replace the link with a plain file.
  const std::filesystem::path target =
      std::filesystem::is_symlink(status) ? std::filesystem::canonical(settingsFile, error) : settingsFile;
  // A missing file may also set `error`, but that is the ordinary case of beginning a new one. A
  // link to nothing counts as existing and is refused here, because canonical fails on it.
  if (error && exists) {
    err << "charveil: " << settingsFile.string() << ": " << error.message() << "; nothing changed\n";
    return 1;
  }
  std::string problem;
  SaverListEdit edit;
  std::optional<std::string> old;
  if (exists) {
    old = ReadText(target, &problem);
    if (!old) {
      err << "charveil: " << target.string() << ": " << problem << "; nothing changed\n";
      return 1;
    }
    edit = AddToSaverList(*old, select);
    if (!edit.error.empty()) {
      err << "charveil: " << target.string() << ", line " << edit.errorLine << ": " << edit.error
          << "; nothing changed (XScreenSaver's settings dialog, xscreensaver-settings, writes the file anew)\n";
      return 1;
    }
  } else {
    const std::optional<std::string> stock = ReadText(appDefaults, &problem);
    if (!stock) {
      err << "charveil: " << appDefaults.string() << ": " << problem
          << "; XScreenSaver's stock list of savers is needed to begin " << settingsFile.string()
          << " (is XScreenSaver installed?)\n";
      return 1;
    }
    edit = NewSaverList(*stock, select);
    if (!edit.error.empty()) {
      err << "charveil: " << appDefaults.string();
      if (edit.errorLine > 0) err << ", line " << edit.errorLine;
      err << ": " << edit.error << "; " << settingsFile.string() << " was not written\n";
      return 1;
    }
  }
  // Returning before the backup keeps a repeated run from overwriting the .bak with the already
  // edited file.
  if (!edit.changed()) {
    out << "charveil: " << target.string() << ": " << Said(edit, false) << "; nothing changed\n";
    return 0;
  }
  std::filesystem::path backup = target;
  backup += ".bak";
  // The backup is written from the text in memory rather than by renaming the target away, so the
  // settings file stays in place if a later step fails.
  if (old && !Replace(backup, *old, &target, &problem)) {
    err << "charveil: " << backup.string() << ": " << problem << "; " << target.string() << " is unchanged\n";
    return 1;
  }
  // `old` is set only when a file existed, so it also decides whether there are permissions to
  // carry over.
  if (!Replace(target, edit.text, old ? &target : nullptr, &problem)) {
    err << "charveil: " << target.string() << ": " << problem << "; it is unchanged\n";
    return 1;
  }
  out << "charveil: " << target.string() << ": " << Said(edit, !old);
  if (old) out << " (the old file is " << backup.string() << ")";
  out << "\n";
  return 0;
}

}  // namespace charveil
