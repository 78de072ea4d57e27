// A KIVO1 context over a fresh data folder with no members, a letter of
// the test's own and known stationery constants, in the headless terminal.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "main/kivo1.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "runtime/report/pages.h"
#include "runtime/services/runtime.h"
#include "support/clock.h"
#include "support/kivo1.h"
#include "support/recorder.h"
#include "support/tempdir.h"

namespace kivo::test {

namespace fs = std::filesystem;
using namespace kivo::key;

// The recording terminal with two hooks: work to do when a key is awaited
// (the test changes the world while a dialog waits), and an Esc that
// arrives after the program has looked for waiting keys `escAfterPeeks`
// times (a user pressing Esc while the letters are being written).
class LetterTerm : public Recorder {
 public:
  using Recorder::Recorder;
  std::function<void(const Screen&)> onWait;
  int escAfterPeeks = -1;
  int peeks = 0;
  int escKey = Esc;  // the key that arrives (Esc or Ctrl-Esc)
  // Keys the user types once the program waits for a key, one key at each
  // wait: a key that came early would meet the program still at work
  // (writing the letters, asking the printer), which drops every key but
  // Esc, and whether it did would depend on how fast the machine is.
  std::vector<int> later;
  LetterTerm& typeLater(std::string_view text) {
    for (unsigned char c : text) later.push_back(c);
    return *this;
  }
  LetterTerm& keysLater(std::initializer_list<int> codes) {
    later.insert(later.end(), codes);
    return *this;
  }
  int readKey(int timeoutMs) override {
    if (pending() == 0 && !later.empty()) {
      key(later.front());
      later.erase(later.begin());
    }
    if (onWait) onWait(lastFrame());
    if (escAfterPeeks >= 0 && peeks >= escAfterPeeks) {
      escAfterPeeks = -1;
      frames.push_back(lastFrame());
      return escKey;
    }
    return Recorder::readKey(timeoutMs);
  }
  // Every screen presented (work that waits for no key: "Please Wait").
  std::vector<Screen> shots;
  void present(const Screen& s) override {
    Recorder::present(s);
    shots.push_back(s);
  }
  // Work at each look for a waiting key (another program at work while the
  // letters are written).
  std::function<void()> onPeek;
  // While an Esc is to come, each look takes 16 ms, as on a slow terminal:
  // the run, which looks at most every 15 ms, then looks at every chance,
  // so that the count of looks tells how far the run has gone.
  int peekKey() override {
    if (onPeek) onPeek();
    if (escAfterPeeks >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(16));
    if (escAfterPeeks >= 0 && ++peeks >= escAfterPeeks) return escKey;
    return Recorder::peekKey();
  }
};

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whether any recorded screen shows the text.
inline bool shown(const std::vector<Screen>& frames, const std::string& text) {
  for (const auto& f : frames)
    if (has(f, text)) return true;
  return false;
}

struct LettersFixture : ::testing::Test {
  // The data folder has a short path whatever TMPDIR is: a saved report's
  // name, folder included, is cut at the 78 characters of the file name
  // field, and the names the tests type must fit in it whole.
  TempFolder tmp{"kivo-letters", TempFolder::shortBase()};
  const fs::path& dir = tmp.path;
  LetterTerm term{noonOf(2027, 3, 3)};
  Runtime rt{term};
  Kivo1 k{rt};

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(createShipped(dir));
    k.setDirectory(dir);
    for (auto& s : k.openSteps()) {
      s.file->open();
      ASSERT_EQ(ERRORCODE(), 0) << s.name << ": " << ERROR();
    }
    k.MNAMES.file.create();  // no members: each test adds its own
    k.RPT_DEVICE = "device.prn";
    k.MAST1.file.get(1);
    ASSERT_EQ(ERRORCODE(), 0);
    k.MAS.HEAD1 = "Friends of the Library";
    k.MAS.HEAD2 = "12 Main Street";
    k.MAS.HEAD3 = "Springfield, IL 62701";
    k.MAS.TITLE = "Hon.";
    k.MAS.SLINE2 = "United States Senate";
    k.MAS.HLINE2 = "House of Representatives";
    k.MAS.LINE3 = "Washington, DC";
    k.MAS.CLOSING = "Sincerely,";
    k.MAS.SIGNAME = "Pat Writer";
    k.MAST1.file.put();
    ASSERT_EQ(ERRORCODE(), 0);
    k.GLO.HZIP = "20515";
    k.GLO.SZIP = "20510";
    setLetter({"Line one of the letter."});
  }

  // Stores letter "Z" with these text lines and selects it.
  void setLetter(const std::vector<std::string>& lines) {
    k.LET.LCODE = "Z";
    k.LETTERS.file.get(k.LETTERS.LCODEK);
    const bool exists = ERRORCODE() == 0;
    k.LET.LCODE = "Z";
    k.LET.LDESC = "Test letter";
    for (int n = 0; n < 40; ++n) k.LETTERS.LTEXT.LINE[n] = n < int(lines.size()) ? lines[size_t(n)] : "";
    if (exists) k.LETTERS.file.put();
    else k.LETTERS.file.add();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    k.SEL_LCODE = "Z";
  }

  int members = 0;
  void addMember(const std::string& last, const std::string& first, const std::string& body, int16_t zip4,
                 const std::string& tag = "T") {
    k.MNAMES.file.clear();
    k.MNA.LNAME = last;
    k.MNA.FNAME = first;
    k.MNA.BODY = body;
    k.MNA.TAG = tag;
    k.MNA.ZIP4 = zip4;
    k.MNA.MCODE = "M" + std::to_string(++members);  // unique, as the key wants
    k.MNAMES.file.add();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }

  // Esc arrives while the letters go to the printer: once the copies are
  // asked, after the program has looked at the keyboard `peeks` times.
  void escWhilePrinting(int peeks) {
    term.onWait = [this, peeks](const Screen& s) {
      if (has(s, "How Many Copies?")) {
        term.peeks = 0;
        term.escAfterPeeks = peeks;
      }
    };
  }

  // Runs a print and saves the report through the Disk destination as
  // out.prn, then leaves the menu; returns the saved bytes.
  std::string printToDisk() {
    term.keysLater({'D'}).typeLater("out.prn").keysLater({Enter, Enter, Esc});
    LPRINT(k);
    return slurp(dir / "out.prn");
  }
};

}  // namespace kivo::test
