// kivo1: the Kivo Contact System.  It works on the data files of the current
// directory and takes no options.
#include "main/kivo1.h"
#include "runtime/term/tty.h"

#include <cstdio>
#include <exception>
#include <memory>

int main() {
  std::unique_ptr<kivo::Terminal> term;
  try {
    term = kivo::openTty();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kivo1: %s\n", e.what());
    return 1;
  }
  kivo::Runtime rt(*term);
  kivo::Kivo1 k(rt);
  return kivo::runProgram(rt, [&] { kivo::KIVO1(k); });
}
