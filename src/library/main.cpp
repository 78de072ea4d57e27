// kivol: the letter library program.  It works on LETTERS.DAT of the current
// directory and takes no options.
#include "library/kivol.h"
#include "runtime/term/tty.h"

#include <cstdio>
#include <exception>
#include <memory>

int main() {
  std::unique_ptr<kivo::Terminal> term;
  try {
    term = kivo::openTty();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kivol: %s\n", e.what());
    return 1;
  }
  kivo::Runtime rt(*term);
  kivo::Kivol k(rt);
  return kivo::runProgram(rt, [&] { kivo::KIVOL(k); });
}
