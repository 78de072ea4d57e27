// The member screens of KIVO1: the four member lists, the member form (from
// a member list and from a committee's membership list), the member's
// committees and the notes form.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "main/kivo1.h"

namespace kivo::ui {
class Form;
}

namespace kivo {

// The member lists: all members by name (the main menu's list, with Alt-H,
// Alt-S and Alt-T to the other three), by member code, senators, and
// representatives.  Their form is EDITMCF.
void BYNAMET(Kivo1& k);
void BYSTATET(Kivo1& k);
void BYSENT(Kivo1& k);
void BYHOUSET(Kivo1& k);

// The member form over the MNAMES buffer, ACTION 1, 2 or 3.  EDITMCF is
// opened by the member lists (the member in the MNAMES buffer), EDITMCFC by
// a committee's membership lists (the membership in the M2C2M buffer; the
// form adds, changes or deletes the member, never the membership).
void EDITMCF(Kivo1& k);
void EDITMCFC(Kivo1& k);

// Set-up of the member form: reads the member by its code (ZMFSUPM: from
// MNA.MCODE, ZMFSUPC: from M2C.MCODE), keeps the code in GLO.MCODE and
// builds GLO.TITLE.  False when no member has the code.
bool ZMFSUPM(Kivo1& k);
bool ZMFSUPC(Kivo1& k);
// The title sentence of the member in the MNAMES buffer, centred in 60:
// "Senator Smith is a Republican from Texas."
std::string memberTitle(Kivo1& k);

// The committees of the member GLO.MCODE, and the invisible form behind
// Enter and Del there.
void MCBYCC(Kivo1& k);
void OMEMBERS(Kivo1& k);

// The notes form over the MNAMES buffer: the member's name, code, chamber,
// party, state and sex, and the notes.
void MNOTES(Kivo1& k);

// Deletes the member last read (the MNAMES buffer's record) and then every
// membership of its code, so that no committee list keeps a line for a
// member who is gone.  False, with ERROR() set, when the member could not be
// deleted (its memberships are then kept).
bool deleteMember(Kivo1& k);
// The member form's store by ACTION, through the form f that edits the
// member: ADD, the fields changed in f, or deleteMember.  False, with
// ERROR() set, when it failed.
bool storeMember(Kivo1& k, ui::Form& f);

// Reads the member of a member code into the MNAMES buffer.  When no member
// has the code the buffer is cleared but for the code, and the file has no
// current record: nothing of the member read before can show or be written.
// With Memo::Skip the notes are left out (a line of a list needs none).
bool readMemberByCode(Kivo1& k, std::string_view code, store::Memo memo = store::Memo::Read);
// What is shown in place of a member who cannot be read: the notice, and
// the code followed by it.
inline constexpr std::string_view kNoMemberRecord = "(no member record for this code)";
std::string missingMemberText(std::string_view code);

}  // namespace kivo
