// kivo1: the Kivo Contact System.  It works on the data files of the current
// directory and takes no options.
#include "main/kivo1.h"
#include "runtime/term/tty.h"

int main() {
  return kivo::runOnTty("kivo1", [](kivo::Terminal& term) {
    kivo::Runtime rt(term);
    kivo::Kivo1 k(rt);
    return kivo::runProgram(rt, [&] { kivo::KIVO1(k); });
  });
}
