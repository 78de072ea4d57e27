// Writes seed inputs for store_open_fuzz: a sound file with a few records,
// one with a journal left by a writer, and an empty one.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "fuzz_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-DIR\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  fs::path out = argv[1];
  fs::create_directories(out);
  std::string t = (fs::temp_directory_path() / "kivo-seed-XXXXXX").string();
  if (!mkdtemp(t.data())) return 1;
  fs::path d = t;
  auto save = [&](const char* name) {
    std::vector<uint8_t> b = fuzzfiles::pack(d);
    std::FILE* fp = std::fopen((out / name).c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), fp);
    std::fclose(fp);
  };
  char rec[41], memo[64];
  kivo::store::File f(fuzzfiles::decl(), rec, memo);
  f.setDirectory(d);
  f.create();
  save("empty");
  for (int i = 0; i < 6; ++i) {
    f.clear();
    rec[0] = char('A' + i);
    std::memcpy(rec + 1, "a letter", 8);
    std::memset(memo, 'm' + i, 64);
    f.add();
  }
  f.get(3);
  f.del();
  f.close();
  save("sound");
  f.open();
  f.get(2);
  rec[5] = 'x';
  f.put();
  save("journal");  // before CLOSE: the journal still holds the PUT
  f.close();
  fs::remove_all(d);
  return 0;
}
