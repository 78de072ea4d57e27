// Writes seed inputs for store_open_fuzz: a sound file with a few records,
// one with a journal left by a writer, an empty one, and files whose key
// entries are out of order behind sound checksums (walks must still end)
// and whose journal is damaged in the middle.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "fuzz_files.h"
#include "runtime/base/cp437.h"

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
  auto write = [&](const char* name, const std::vector<uint8_t>& b) {
    std::FILE* fp = std::fopen((out / name).c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), fp);
    std::fclose(fp);
  };
  auto save = [&](const char* name) { write(name, fuzzfiles::pack(d)); };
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
  for (int i = 0; i < 4; ++i) {
    f.get(1 + i % 2);
    rec[6] = char('a' + i);
    f.put();
  }
  std::vector<uint8_t> withJournal = fuzzfiles::pack(d);
  f.close();
  // The journal damaged in the middle: a byte of its second record's counter.
  {
    std::vector<uint8_t> b = withJournal;
    uint32_t len[5];
    std::memcpy(len, b.data(), 20);
    size_t jnl = 20 + size_t(len[0]) + len[1] + len[2] + len[3];
    uint32_t first;
    std::memcpy(&first, &b[jnl + 4], 4);
    b[jnl + first + 9] ^= 0x10;
    write("journal-damaged", b);
  }
  // The description key's leaf (its root) with its first entry moved last:
  // fuzz_files puts every checksum right, so only the order is wrong.
  {
    std::vector<uint8_t> b = fuzzfiles::pack(d);
    uint32_t len[5];
    std::memcpy(len, b.data(), 20);
    size_t k02 = 20 + size_t(len[0]) + len[1] + len[2];
    b[k02 + 4096 + 16] = 0xFF;
    write("keys-out-of-order", b);
  }
  // Enough letters for a description key of a root over several leaves,
  // and that root with its last child pointing back at its first (a walk
  // that came round again and again).
  f.open();
  for (int i = 0, code = 0x21; i < 150; ++i, ++code) {
    f.clear();
    while (kivo::cp437::upper(uint8_t(code)) != code || (code >= 'A' && code <= 'F')) ++code;  // A-F are taken
    rec[0] = char(code);
    std::memcpy(rec + 1, ("letter " + std::to_string(i * 37 % 150)).c_str(), 10);
    f.add();
  }
  f.close();
  save("many");
  {
    std::vector<uint8_t> b = fuzzfiles::pack(d);
    uint32_t len[5];
    std::memcpy(len, b.data(), 20);
    size_t k02 = 20 + size_t(len[0]) + len[1] + len[2];
    uint32_t root, n = 0;
    std::memcpy(&root, &b[k02 + 36], 4);
    std::memcpy(&n, &b[k02 + size_t(root) * 4096 + 10], 2);
    if (n >= 2) std::memcpy(&b[k02 + size_t(root) * 4096 + 16 + (n - 1) * 4], &b[k02 + size_t(root) * 4096 + 16], 4);
    write("keys-looping", b);
  }
  fs::remove_all(d);
  return 0;
}
