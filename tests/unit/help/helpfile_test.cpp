// The shipped help file: a topic for every screen, each line within what
// the help window shows.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

#include "runtime/services/help.h"

namespace kivo::test {
namespace {

std::string shippedHelp() {
  std::ifstream in(std::string(KIVO_SOURCE_DIR) + "/help/KIVO1.HLP", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(ShippedHelp, EveryScreenHasATopicThatFitsTheWindow) {
  HelpFile h = HelpFile::parse(shippedHelp());
  const char* screens[] = {"DEFAULT", "KIVOM", "LETTERS", "UMENU", "SHJM",
                           "LMM",     "EDITT", "EDITF",   "MEMO3", "LSELMEMB", "SELLT", "FILLM1",
                           "CMAINST", "CMAINSAT", "SUBCT", "SCOMITF", "CMEMBST", "SCMEMBST",
                           "OMEMBT", "OMEMBT2", "ROUTE", "get_cpy", "FILENAME", "PRNT_ERR", "SHOWFIL",
                           "BYNAMET", "BYSTATET", "BYSENT", "BYHOUSET", "EDITMCF", "EDITMCFC", "MCBYCC", "MNOTES"};
  for (const char* name : screens) {
    const auto* lines = h.topic(name);
    ASSERT_NE(lines, nullptr) << name;
    EXPECT_GT(lines->size(), 2u) << name;
    for (const auto& l : *lines) EXPECT_LE(int(l.size()), kHelpTextWidth) << name << ": " << l;
  }
}

// The topic's text as one line of words (runs of blanks and line ends made
// one blank), in lower case, so that a phrase may run over a line end.
std::string topicText(const HelpFile& h, const char* name) {
  std::string s;
  if (const auto* lines = h.topic(name))
    for (const auto& l : *lines)
      for (char c : l + " ")
        if (!std::isspace(uint8_t(c)) || (!s.empty() && s.back() != ' ')) s += std::isspace(uint8_t(c)) ? ' ' : char(std::tolower(uint8_t(c)));
  return s;
}

// Topics that must tell the office worker what a screen offers, case by
// case: the topic and what it has to mention.
TEST(ShippedHelp, TopicsNameWhatTheScreenOffers) {
  HelpFile h = HelpFile::parse(shippedHelp());
  struct Case { const char* topic; const char* why; std::vector<std::string> words; };
  const Case cases[] = {
      {"KIVOM", "the Letters item leads to tagging, the library and printing",
       {"letters", "tag", "letter library", "print"}},
      {"MEMO3", "the save question is answered with Y or N and Enter", {"y or n, then enter"}},
      {"MEMO3", "undo and redo have keys", {"ctrl-z", "ctrl-y"}},
      {"MEMO3", "the room a letter has is on the status line", {"line: 31/40"}},
      // These menus choose by first letter: the letter starts the item, no Enter follows.
      {"KIVOM", "typing an item's first letter starts it at once", {"first letter", "at once"}},
      {"ROUTE", "typing S, P or D starts that destination at once", {"s, p or d", "at once"}},
      // Esc in a form goes back a field; only Ctrl-Esc leaves from anywhere.
      {"MNOTES", "Esc steps back through the fields, Ctrl-Esc leaves", {"esc goes back one field", "ctrl-esc"}},
      {"EDITMCFC", "Esc steps back through the fields, Ctrl-Esc leaves", {"esc goes back one field", "ctrl-esc"}},
      {"FILENAME", "a disk file's whole name has a limit a long folder reaches", {"78 characters", "full path"}},
  };
  for (const Case& c : cases) {
    const std::string text = topicText(h, c.topic);
    for (const auto& w : c.words) EXPECT_NE(text.find(w), std::string::npos) << c.topic << ": " << c.why << " (\"" << w << "\")";
  }
}

}  // namespace
}  // namespace kivo::test
