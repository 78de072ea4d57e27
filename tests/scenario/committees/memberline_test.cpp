// The member line of the membership lists.
#include "support/kivo1_fixture.h"

namespace kivo::test {
namespace {

using MemberLine = CommitteeFolder;

TEST_F(MemberLine, PositionTagNamePartyAndState) {
  HeadlessTerminal term;
  run(term, [](Kivo1& k) {
    Fixture f(k);
    f.member("ALSR", "Tuberville", "Tommy", "R", "T");
    f.member("NY12", "Nadler", "Jerrold", "D");
    f.member("VTJR", "Sanders", "Bernard", "I");
    f.member("TX01", "Loner", "Lee", "L");
    f.member("TX07", "Fletcher", "Elizabeth Pannill", "D");
    f.member("NY01", "LaLota", "Nick", "R");
    k.MNAMES.file.get(k.MNAMES.MCODEK);  // NY01 is the member last read
    struct Case { const char* mcode; const char* pos; std::string line; } cases[] = {
        {"ALSR", "C", "Chairman  \x0F Tuberville     Tommy      a Republican from Alabama"},
        {"NY12", "R", " Ranking    Nadler         Jerrold    a Democrat from New York"},
        {"VTJR", " ", "            Sanders        Bernard    an Independent from Vermont"},
        {"TX01", " ", "            Loner          Lee        no party found... Texas"},
        // The first name is cut at the 10 characters left of 25.
        {"TX07", "x", "            Fletcher       Elizabeth  a Democrat from Texas"},
    };
    for (const auto& c : cases)
      EXPECT_EQ(ZFULLDAT(k, Str<4>(c.mcode), Str<1>(c.pos), 1), c.line) << c.mcode;
  });
}

// A membership whose member record is gone shows its own code and a notice,
// never the member read before it; a state without a record shows no name.
TEST_F(MemberLine, MissingMemberShowsItsCodeAndMissingStateNoName) {
  HeadlessTerminal term;
  run(term, [](Kivo1& k) {
    Fixture f(k);
    f.member("NY12", "Nadler", "Jerrold", "D");
    f.member("ZZ01", "Nobody", "Known", "R");
    EXPECT_EQ(ZFULLDAT(k, Str<4>("NY12"), Str<1>(" "), 1),
              "            Nadler         Jerrold    a Democrat from New York");
    const std::string gone = ZFULLDAT(k, Str<4>("NY99"), Str<1>("C"), 1);
    EXPECT_EQ(gone, "Chairman    NY99           (no member record for this code)");
    EXPECT_EQ(gone.find("Nadler"), std::string::npos);
    EXPECT_EQ(ZFULLDAT(k, Str<4>("ZZ01"), Str<1>(" "), 1),
              "            Nobody         Known      a Republican from ");
  });
}

}  // namespace
}  // namespace kivo::test
