// A progress window's last count stays readable: finish(0.7) keeps it up
// until 0.7 s have passed since start(), or until a key waits (the key is
// left for the screen beneath).
#include <gtest/gtest.h>

#include "runtime/base/keys.h"
#include "runtime/services/runtime.h"
#include "shared/ui/progress.h"
#include "support/recorder.h"

namespace kivo::test {
namespace {

TEST(Progress, FinalCountStaysUpForItsTimeOrUntilAKey) {
  struct Case { const char* what; double waitBefore; bool key; double after; } cases[] = {
      {"no key: the whole 0.7 s", 0, false, 0.7},
      {"the work took 0.5 s: 0.2 s more", 0.5, false, 0.7},
      {"the work took longer: no wait", 1.5, false, 1.5},
      {"a key waits: at once", 0, true, 0},
  };
  for (const auto& c : cases) {
    Recorder term;
    if (c.key) term.key(key::Esc);
    Runtime rt(term);
    const double t0 = term.now();
    {
      ui::Progress p(rt, 10, 28, 7, 27, 0x1E, Window::BlockFrame);
      p.counter(3, 19, 4, 0x70);
      p.start();
      if (c.waitBefore > 0) {
        term.wait(c.waitBefore);
        term.readKey(int(c.waitBefore * 1000));  // the work's time passes
      }
      p.count(4);
      p.finish(0.7);
      EXPECT_EQ(term.lastFrame().text(12, 46, 4), "   4") << c.what;
    }
    EXPECT_NEAR(term.now() - t0, c.after, 1e-3) << c.what;
    EXPECT_EQ(term.peekKey(), c.key ? int(key::Esc) : 0) << c.what;  // the key is not taken
  }
}

}  // namespace
}  // namespace kivo::test
