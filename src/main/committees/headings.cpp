// The chamber name and the committee headings of the current committee.
#include "main/kivo1.h"
#include "runtime/base/error.h"
#include "runtime/services/strings.h"

namespace kivo {
namespace {

std::string chamberName(const Str<1>& body) {
  if (body == "H") return "House";
  if (body == "S") return "Senate";
  if (body == "J") return "Joint";
  return "? ? ?";
}

// Reads the committee of the given code into the CNAMES buffer; a failed
// read is shown (the user may go on with whatever the buffer holds).
void readCommittee(Kivo1& k, std::string_view code) {
  k.CNA.CCODE = code;
  k.CNAMES.file.get(k.CNAMES.CCODEK);
  if (ERRORCODE() != 0) k.rt.STOP(ERROR());
}

}  // namespace

void ZFSHJS(Kivo1& k) { k.GLO.BODYNAME = chamberName(k.GLO.BODY); }

void ZFILLMEM(Kivo1& k) {
  auto& g = k.GLO;
  const char third = g.CCODE[2];
  if (third == '.' || third == ',') {
    g.MAINCODE = g.CCODE.view();
    g.SUBCODE.blank();
    readCommittee(k, g.MAINCODE.view());
    g.MAINNAME = CENTER(k.CNA.CNAME.view(), 55);
    g.SUBNAME = CENTER(third == '.' ? "A subcommittee is not selected" : "No subcommittees", 55);
  } else {
    g.MAINCODE = std::string(g.CCODE.view().substr(0, 2)) + ".";
    g.SUBCODE = g.CCODE.view();
    readCommittee(k, g.MAINCODE.view());
    g.MAINNAME = CENTER(k.CNA.CNAME.view(), 55);
    readCommittee(k, g.SUBCODE.view());
    g.SUBNAME = CENTER(k.CNA.CNAME.view(), 55);
  }
  g.BODYNAME = chamberName(k.CNA.BODY);
}

}  // namespace kivo
