// A data folder as one archive (tar, gzip): every data file as the CSV that
// `kivodb dump` writes (records with their memos), and the folder's roster
// record, departed members' files and mailing log as they are.  `restore` makes a folder
// from it as `kivodb create --data` makes one from CSV files.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace kivo::kivodb {

// Writes the backup of dir to file (made whole beside it, then renamed into
// place, so a failed backup leaves no half archive).  Returns what it holds,
// "NAME: N records" per data file.  Failures throw (command.h).
std::vector<std::string> writeBackup(const std::filesystem::path& dir, const std::filesystem::path& file,
                                     const std::filesystem::path& exe);

// Whether a file of the folder goes into the backup as it is: CONGRESS.TXT,
// departed-*.csv and mailings.csv.
bool isBackedUpAsItIs(const std::string& name);

// The name update gives its backup: DIR/backups/kivo-YYYY-MM-DD-HHMMSS.tar.gz.
std::filesystem::path backupPath(const std::filesystem::path& dir);

}  // namespace kivo::kivodb
