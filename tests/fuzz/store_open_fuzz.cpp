// libFuzzer target: OPEN of arbitrary data, memo, key and journal files,
// BUILD when OPEN asks for it, then a full read pass in record order and in
// both keys.  Every outcome must be an error code or a Halt, never a crash.
// Half the inputs get their checksums put right first, so that the parsing
// behind them is exercised too.
#include <unistd.h>

#include <cstdlib>

#include "fuzz_files.h"
#include "runtime/base/error.h"

namespace {
const std::filesystem::path& dir() {
  static const std::filesystem::path* d = [] {
    std::string t = (std::filesystem::temp_directory_path() / "kivo-fuzz-XXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    return new std::filesystem::path(t);
  }();
  return *d;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kivo::store;
  fuzzfiles::unpack(data, size, dir());
  if (size > 20 && (data[20] & 1)) fuzzfiles::fixChecksums(dir());  // half the inputs past the checksums
  char rec[41], memo[64];
  File f(fuzzfiles::decl(), rec, memo);
  f.setDirectory(dir());
  try {
    f.open();
    if (kivo::ERRORCODE() == kivo::kKeyFileMustBeRebuilt) f.build();
    if (!f.isOpen()) return 0;
    f.records();
    f.setRecordOrder();
    for (int i = 0; i < 10000 && !f.eof(); ++i) f.next();
    for (int k = 1; k <= 2; ++k) {
      f.set(f.key(k));
      for (int i = 0; i < 10000 && !f.eof(); ++i) f.next();
      f.set(f.key(k));
      for (int i = 0; i < 10000 && !f.bof(); ++i) f.previous();
    }
    f.get(1);
    f.close();
  } catch (const kivo::Halt&) {
  }
  return 0;
}
