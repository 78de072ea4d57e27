// kivodb backup: the folder's files as CSV in one tar.gz archive.
#include "tools/kivodb/backup.h"
#include "tools/kivodb/command.h"

namespace kivo::kivodb {
namespace fs = std::filesystem;

namespace {

// Turns two arguments into one call of writeBackup, which does all the work, then prints the lines
// it returns and the name of the archive. The command entry at the end passes on just the
// arguments and the output stream, so neither the error stream nor the program's own path is used
// here.
const char kHelp[] =
    "Usage: kivodb backup DIR FILE\n"
    "Writes every data file of DIR into the archive FILE (tar, gzip; FILE.tar.gz\n"
    "by custom): each as the CSV that `kivodb dump DIR NAME` writes, records with\n"
    "their memos, as NAME.csv; and DIR's CONGRESS.TXT, departed-*.csv and\n"
    "mailings.csv (the log of letters sent) as they are; one of those that is a\n"
    "link or not a plain file is left out, and said.  The files are only read.  `kivodb restore FILE NEWDIR` makes a folder\n"
    "from it whose dumps are those of DIR.  The archive is written whole beside\n"
    "FILE and then takes its name, so a backup that fails leaves no part of one.\n"
    "A memo holding the character |, which the text form reads as a line break,\n"
    "is refused, naming the file.  A change a killed kivodb left half moved in\n"
    "is refused too (kivodb rebuild finishes it): the folder then holds files\n"
    "of two states, which no backup should keep.\n";

int cmdBackup(const std::vector<std::string>& a, std::ostream& out) {
  if (a.size() != 2) usage();
  // The call runs once, before the first pass of the loop, so a backup that throws prints no
  // record counts and no closing line.
  for (const auto& line : writeBackup(a[0], a[1], "")) out << line << "\n";
  out << "Backup written to " << a[1] << ".\n";
  return 0;
}

}  // namespace

// backup only reads: a change waiting in the folder is refused (writeBackup), not finished.
const Command kBackup{"backup", kHelp, [](const Call& c) { return cmdBackup(c.args, c.out); }, false, {}};

}  // namespace kivo::kivodb
