// The small lookup files the screens read a name from: the state of a
// member, the type of a committee, the building of a member's office.  Each
// reads the record for the code in the buffer named and returns the name in
// the lookup file's buffer.  When the file has no record of the code the
// buffer is cleared, so the name shows blank, never that of the record read
// before.
#pragma once
#include "main/kivo1.h"

namespace kivo {

// STATESCG by MNA.STATE: the state's name.
const Str<14>& readMemberState(Kivo1& k);
// CTYPES by CNA.CTYPE: the committee type's name.
const Str<13>& readCommitteeType(Kivo1& k);
// BUILDS by MNA.BLDG: the building's name.
const Str<40>& readMemberBuilding(Kivo1& k);

}  // namespace kivo
