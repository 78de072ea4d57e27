// The line of one member in the committee membership lists.
#include "main/kivo1.h"
#include "main/lookups.h"
#include "main/members/members.h"
#include "main/members/memberrow.h"
#include "runtime/base/error.h"

namespace kivo {
namespace {

// Text cut or padded with blanks to exactly n characters.
std::string fit(std::string_view s, size_t n) {
  std::string t(s.substr(0, std::min(s.size(), n)));
  t.resize(n, ' ');
  return t;
}

std::string positionWords(const Str<1>& pos) {
  if (pos == "C") return "Chairman ";
  if (pos == "R") return " Ranking ";
  return std::string(9, ' ');
}

// An independent ("I", as the roster gives the three in the Senate) is
// called one, as the member form's title calls him; any other party that is
// not "R" or "D" is said to be unknown.
std::string partyWords(const Str<1>& party) {
  if (party == "R") return " a Republican from";
  if (party == "D") return " a Democrat from";
  if (party == "I") return " an Independent from";
  return " no party found...";
}

}  // namespace

// Position (9), tag mark (3), last name in 15 and the first name cut to the
// 10 characters left (25), the party words, a blank and the state's name.
// A membership whose member has no record (the member was deleted, or the
// code was mistyped) shows the member code and says so, never the data of
// the member read before it.
std::string ZFULLDAT(Kivo1& k, const Str<4>& mcode, const Str<1>& pos, int /*how*/) {
  std::string line = positionWords(pos);
  if (!readMemberByCode(k, mcode.view(), store::Memo::Skip)) return line + "   " + fit(mcode.view(), 15) + std::string(kNoMemberRecord);
  line += fit(members::tagMark(k.MNA), 3);
  line += fit(k.MNA.LNAME.view(), 15) + fit(k.MNA.FNAME.clip(), 10);
  return line + partyWords(k.MNA.PARTY) + " " + readMemberState(k).clip();
}

}  // namespace kivo
