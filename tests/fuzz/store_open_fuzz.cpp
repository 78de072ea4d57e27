// libFuzzer target: OPEN of arbitrary data, memo, key and journal files,
// BUILD when OPEN asks for it, then a full read pass in record order and in
// both keys, forward and backward, with no cap on the steps: every walk must
// end by itself (a key file out of order halts it with 46), so a hang shows
// as libFuzzer's timeout.  Every outcome must be an error code or a Halt,
// never a crash.  The read-only OPEN gets the same input first.
// Half the inputs get their checksums put right first, so that the parsing
// behind them is exercised too.
#include <unistd.h>

#include <cstdlib>

#include "fuzz_files.h"
#include "scratch.h"
#include "runtime/base/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kivo::store;
  const std::filesystem::path& dir = fuzzscratch::folder("kivo-fuzz");
  fuzzfiles::unpack(data, size, dir);
  if (size > 20 && (data[20] & 1)) fuzzfiles::fixChecksums(dir);  // half the inputs past the checksums
  char rec[41], memo[64];
  File f(fuzzfiles::decl(), rec, memo);
  f.setDirectory(dir);
  auto walk = [&] {
    f.records();
    f.setRecordOrder();
    while (!f.eof()) f.next();
    for (int k = 1; k <= 2; ++k) {
      if (!f.keyUsable(f.key(k))) continue;
      f.set(f.key(k));
      while (!f.eof()) f.next();
      f.set(f.key(k));
      while (!f.bof()) f.previous();
    }
    f.get(1);
  };
  try {
    f.openReadOnly();
    if (f.isOpen()) walk();
  } catch (const kivo::Halt&) {
  }
  f.close();
  try {
    f.open();
    if (kivo::ERRORCODE() == kivo::kKeyFileMustBeRebuilt) f.build();
    if (!f.isOpen()) return 0;
    walk();
    f.close();
  } catch (const kivo::Halt&) {
  }
  return 0;
}
