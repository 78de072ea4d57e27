// The shipped help file: a topic for every screen, each line within what
// the help window shows.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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

}  // namespace
}  // namespace kivo::test
