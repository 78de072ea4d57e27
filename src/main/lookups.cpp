#include "main/lookups.h"

#include "runtime/base/error.h"

namespace kivo {
namespace {

// Reads the record of the key whose field the caller has set, or clears the
// buffer when there is none.
template <class File, class Key>
void readOrClear(File& f, Key& key) {
  f.get(key);
  if (ERRORCODE() != 0) f.clear();
}

}  // namespace

const Str<14>& readMemberState(Kivo1& k) {
  k.STA.STCODE = k.MNA.STATE.view();
  readOrClear(k.STATESCG.file, k.STATESCG.STCODEK);
  return k.STA.STNAME;
}

const Str<13>& readCommitteeType(Kivo1& k) {
  k.CTY.TCODE = k.CNA.CTYPE.view();
  readOrClear(k.CTYPES.file, k.CTYPES.TCODEK);
  return k.CTY.TNAME;
}

const Str<40>& readMemberBuilding(Kivo1& k) {
  k.BLD.BCODE = k.MNA.BLDG.view();
  readOrClear(k.BUILDS.file, k.BUILDS.BCODEK);
  return k.BLD.BNAME;
}

}  // namespace kivo
