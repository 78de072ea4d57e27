/*
 * Turns a test's key script into the codes that Session and Live queue on the headless terminal.
 * Braced names go through a case-sensitive table, so {T} and {t} differ, and other characters pass
 * as themselves. An unknown name fails the test without stopping it, and the keys after it still
 * follow.
 */
#include "editor_fixture.h"

#include <map>

namespace kivo::test {

std::vector<int> script(const std::string& s) {
  using namespace kivo::key;
  static const std::map<std::string, int> named = {
      {"E", Enter}, {"X", Esc}, {"B", Backspace}, {"D", Del}, {"T", Tab}, {"t", ShiftTab},
      {"U", Up}, {"N", Down}, {"L", Left}, {"R", Right}, {"H", Home}, {"Z", End},
      {"P", PgUp}, {"Q", PgDn}, {"<", CtrlLeft}, {">", CtrlRight}, {"S", CtrlEnter},
      {"K", CtrlEnd}, {"k", CtrlHome}, {"I", Ins}, {"s3", ShiftF(3)}, {"s6", ShiftF(6)},
      {"s7", ShiftF(7)}, {"a1", Alt('1')}, {"a2", Alt('2')}, {"aC", Alt('C')}, {"aD", Alt('D')},
      {"aM", Alt('M')}, {"^P", CtrlPgUp}, {"^N", CtrlPgDn}, {"^Z", Ctrl('Z')}, {"^Y", Ctrl('Y')},
      {"F1", F(1)}, {"F3", F(3)}, {"F5", F(5)}, {"F6", F(6)}, {"F7", F(7)}, {"F8", F(8)}, {"F9", F(9)},
  };
  std::vector<int> out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '{') {
      size_t j = s.find('}', i);
      std::string name = s.substr(i + 1, j - i - 1);
      auto it = named.find(name);
      if (it == named.end()) ADD_FAILURE() << "unknown key name " << name;
      else out.push_back(it->second);
      i = j;
    } else {
      // The cast keeps bytes from 128 up positive where char is signed.
      out.push_back(uint8_t(s[i]));
    }
  }
  return out;
}

}  // namespace kivo::test
