// Writes seed inputs for roster_fuzz from a roster folder (the small roster
// of the import tests): the roster itself, each file alone with the other
// two as they are, a member whose office and address are 40,000 characters,
// and empty files.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "roster_files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ROSTER-DIR CORPUS-DIR\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path roster = argv[1], out = argv[2];
  fs::create_directories(out);
  std::string files[3];
  for (int i = 0; i < 3; ++i) {
    std::ifstream in(roster / fuzzroster::kNames[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], (roster / fuzzroster::kNames[i]).c_str());
      return 1;
    }
    std::ostringstream s;
    s << in.rdbuf();
    files[i] = s.str();
  }
  auto write = [&](const std::string& name, const std::string f[3]) {
    const std::vector<uint8_t> b = fuzzroster::pack(f);
    std::FILE* fp = std::fopen((out / name).c_str(), "wb");
    if (!fp) return;
    std::fwrite(b.data(), 1, b.size(), fp);
    std::fclose(fp);
  };
  write("roster", files);
  for (int i = 0; i < 3; ++i) {
    std::string one[3] = {files[0], files[1], files[2]};
    one[i].clear();
    write("without-" + std::to_string(i), one);
  }
  std::string hostile[3] = {files[0], files[1], files[2]};
  const size_t office = hostile[0].find("office: ");
  if (office != std::string::npos) {
    const size_t end = hostile[0].find('\n', office);
    hostile[0].replace(office, end - office, "office: " + std::string(40000, 'x') + " Rayburn House Office Building");
  }
  write("long-office", hostile);
  const std::string empty[3];
  write("empty", empty);
  return 0;
}
