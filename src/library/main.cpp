// kivol: the letter library program.  It works on LETTERS.DAT of the current
// directory, or of the one folder named on its command line.
#include "library/kivol.h"
#include "runtime/services/arguments.h"
#include "runtime/store/folderlock.h"
#include "runtime/term/tty.h"

namespace {

const kivo::ProgramUsage kUsage{
    "kivol",
    "The KIVO letter library: list, add, change and delete the form letters that\n"
    "kivo1 prints, and write their text in a full-screen editor.",
    "It works on the letters file (LETTERS.DAT) in DIR, or in the current folder\n"
    "when no folder is named, and makes the file there when it is missing.\n"
    "kivo1 starts it from its Letters menu.\n"
    "\n"
    "It needs a terminal of at least 80 columns by 24 rows.  F1 shows help on\n"
    "every screen; Esc goes back; Ctrl-Esc (or Ctrl-]) leaves a screen at once;\n"
    "Ctrl-Enter (or Ctrl-J) accepts a screen as it stands; Ctrl-L draws it anew.\n"};

}  // namespace

int main(int argc, char** argv) {
  if (auto status = kivo::takeArguments(kUsage, argc, argv)) return *status;
  // The data folder is held for the whole run, so that no kivodb command
  // replaces a file under the program's feet.
  kivo::store::FolderLock folder;
  kivo::store::holdFolderWhileRunning(folder, ".", "kivol");
  return kivo::runOnTty("kivol", [](kivo::Terminal& term) {
    kivo::Runtime rt(term);
    kivo::Kivol k(rt);
    return kivo::runProgram(rt, [&] { kivo::KIVOL(k); });
  });
}
