// kivo1: the Kivo Contact System.  It works on the data files of the current
// directory, or of the one folder named on its command line.
#include "main/kivo1.h"
#include "runtime/services/arguments.h"
#include "runtime/store/folderlock.h"
#include "runtime/term/tty.h"

namespace {

const kivo::ProgramUsage kUsage{
    "kivo1",
    "The Kivo Contact System: look up members and committees of Congress, tag\n"
    "the members who are to get a letter and print it on the office's stationery.",
    "It works on the KIVO data files in DIR, or in the current folder when no\n"
    "folder is named.  Make a data folder with: kivodb create DIR\n"
    "\n"
    "It needs a terminal of at least 80 columns by 24 rows.  F1 shows help on\n"
    "every screen; Esc goes back; Ctrl-Esc (or Ctrl-]) leaves a screen at once;\n"
    "Ctrl-Enter (or Ctrl-J) accepts a screen as it stands; Ctrl-L draws it anew.\n"
    "Letters, Edit letters starts kivol, the letter library.\n"};

}  // namespace

int main(int argc, char** argv) {
  if (auto status = kivo::takeArguments(kUsage, argc, argv)) return *status;
  // The data folder is held for the whole run, so that no kivodb command
  // replaces a file under the program's feet.
  kivo::store::FolderLock folder;
  kivo::store::holdFolderWhileRunning(folder, ".", "kivo1");
  return kivo::runOnTty("kivo1", [](kivo::Terminal& term) {
    kivo::Runtime rt(term);
    kivo::Kivo1 k(rt);
    return kivo::runProgram(rt, [&] { kivo::KIVO1(k); });
  });
}
