// kivol: the letter library program.  It works on LETTERS.DAT of the current
// directory and takes no options.
#include "library/kivol.h"
#include "runtime/term/tty.h"

int main() {
  return kivo::runOnTty("kivol", [](kivo::Terminal& term) {
    kivo::Runtime rt(term);
    kivo::Kivol k(rt);
    return kivo::runProgram(rt, [&] { kivo::KIVOL(k); });
  });
}
