/*
 * Names the context's data files in one table, which setDirectory walks to set their folder.
 */
#include "main/kivo1.h"

namespace kivo {

Kivo1::Kivo1(Runtime& r) : rt(r) {}

// The pointers lead into this object, so the list must not outlive it.
std::vector<Kivo1::OpenStep> Kivo1::openSteps() {
  return {
      {"CNAMES", &CNAMES.file, false},   {"M2C2M", &M2C2M.file, false},
      {"MNAMES", &MNAMES.file, false},   {"TOPICS", &TOPICS.file, true},
      {"MAST1", &MAST1.file, false},     {"BUILDS", &BUILDS.file, false},
      {"DOW", &DOWFILE.file, false},     {"STATESCG", &STATESCG.file, false},
      {"LETTERS", &LETTERS.file, false}, {"CTYPES", &CTYPES.file, false},
  };
}

void Kivo1::setDirectory(const std::filesystem::path& dir) {
  folder = dir;
  // A file left out of openSteps would keep its former folder.
  for (auto& s : openSteps()) s.file->setDirectory(dir);
}

}  // namespace kivo
