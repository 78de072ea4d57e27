/*
 * Opens a data file with its progress on row 25, and words the hint for a folder that holds no
 * data. openDataFile returns after a plain open, a rebuild or a creation; any other error keeps it
 * in STOP.
 */
#include "shared/ui/openfile.h"

#include <filesystem>

#include "runtime/base/error.h"
#include "runtime/services/strings.h"

namespace kivo::ui {

void openDataFile(Runtime& rt, store::File& file, const std::string& name, bool createWhenMissing,
                  const std::function<void()>& tick, const std::string& missingHint) {
  auto step = [&] {
    if (tick) tick();
    rt.present();
  };
  file.close();
  rt.SHOW(25, 1, CENTER("OPENING FILE: " + name, 80));
  step();
  file.open();
  step();
  if (ERRORCODE() == 0) return;
  if (ERRORCODE() == kKeyFileMustBeRebuilt) {
    rt.SETHUE(0, 7);
    rt.SHOW(25, 1, CENTER("REBUILDING KEY FILES FOR " + name, 80));
    step();
    file.build();
    step();
    rt.SETHUE(7, 0);
    rt.BLANK(25, 1, 1, 80);
    step();
    return;
  }
  if (createWhenMissing && ERRORCODE() == kFileNotFound) {
    file.create();
    step();
    return;
  }
  // Any other error: the program cannot go on past this point.
  const std::string message = name + ": " + ERROR();
  // A missing file gets this far only when createWhenMissing is false; errors other than these two
  // have no second line.
  const std::string detail = ERRORCODE() == kFileNotFound       ? missingHint
                             : ERRORCODE() == store::kNoLocks ? kNoLocksHint
                                                              : "";
  // The loop keeps the caller from going on with a file that did not open, even when STOP returns.
  for (;;) rt.STOP(message, detail);
}

namespace {

// A path as a shell takes it: quoted when it holds anything but the usual
// characters of a file name.
std::string shellWord(const std::string& s) {
  bool plain = !s.empty() && s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                 "0123456789/._-+,:@%") == std::string::npos;
  if (plain) return s;
  std::string out = "'";
  // A quote inside the word closes the quoting, adds an escaped quote and opens it again: it's
  // becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string noDataHint(const std::vector<const store::File*>& files) {
  namespace fs = std::filesystem;
  if (files.empty()) return "";
  // With an error code passed, the filesystem calls report failure through it instead of throwing.
  std::error_code ec;
  for (const store::File* f : files)
    if (fs::exists(f->dataPath(), ec)) return "";
  // The first file's folder stands for all of them, made absolute so that the hint names a full
  // path.
  fs::path dir = fs::absolute(files.front()->dataPath(), ec).parent_path().lexically_normal();
  std::string shown = dir.string();
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return "No KIVO data in " + shown + ". Make it with: kivodb create " + shellWord(shown);
}

}  // namespace kivo::ui
