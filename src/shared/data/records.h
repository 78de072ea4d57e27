// The ten data files of KIVO1 and KIVOL: their record layouts, memos, keys
// and declarations, and one class per file that owns the record buffer, the
// memo buffer and the open store::File with its keys under their names.
//
// Procedures name a field through the file's record buffer (k.MNA.LNAME is a
// reference to k.MNAMES.RECORD.LNAME) and a key through the file object
// (k.MNAMES.NAMEK).  Every record is packed: the fields lie in declaration
// order without gaps, numbers little-endian as the machine stores them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/base/str.h"
#include "runtime/store/store.h"

namespace kivo::data {

// Which program declares the files: CREATE differs for TOPICS and LETTERS.
enum class Program { Kivo1, Kivol };

#pragma pack(push, 1)

// MNAMES: members of Congress.
struct MNA_RECORD {
  Str<13> LNAME;    // last name
  Str<14> FNAME;    // first name
  Str<4> MCODE;     // state code + district number, or + SR / JR for a senator
  Str<9> NICK;      // nickname
  Str<25> FIELD5;   // unused by the programs; the importer keeps the roster id here
  Str<25> FIELD6;   // unused
  Str<1> BODY;      // "S" Senate, "H" House
  Str<1> TAG;       // "T" tagged for the current letter, "N" not
  Str<1> PARTY;     // "R", "D", or the first letter of another party
  Str<2> STATE;     // state code (STATESCG)
  Str<2> FIELD11;   // unused, keyed
  Str<20> OCCUP;    // former occupation
  Str<20> WIFE;     // wife's name
  Str<4> FIELD14;   // unused
  Str<1> SEX;       // "M" or "F"
  Str<1> RACE;      // "C", "N", "O" or "H"
  Str<30> ADMIN;    // staff: administration
  Str<30> LEGIS;    // staff: legislation
  Str<30> PRESS;    // staff: press
  Str<30> APPTS;    // staff: appointments
  Str<4> PHONE;     // last four digits of the office telephone
  Str<1> BLDG;      // office building code (BUILDS)
  Str<4> ROOM;      // office room number
  int16_t ZIP4;     // four-digit suffix of the office ZIP+4
};

// The member's notes: 11 lines of 50 characters.
struct MNA_NOTES {
  Str<50> LINE[11];
};

// CNAMES: committees and subcommittees.
struct CNA_RECORD {
  Str<55> CNAME;  // committee name
  Str<4> CCODE;   // committee code
  Str<1> MAIN;    // "M" main committee, anything else a subcommittee
  Str<1> CTYPE;   // committee type code (CTYPES)
  Str<1> BODY;    // "S" Senate, "H" House, "J" Joint
};

// M2C2M: one record per member and committee.
struct M2C_RECORD {
  Str<4> CCODE;  // committee code
  Str<4> MCODE;  // member code
  Str<1> POS;    // "C" chairman, "R" ranking, anything else none
};

// TOPICS: opened by KIVO1, never read or written.
struct TOP_RECORD {
  Str<14> TOPIC;
  uint8_t TNR;
  uint8_t IDXNR;
  uint8_t SANR;
  int32_t ST_MAP[4];
};

// MAST1: the office's stationery constants, one record.
struct MAS_RECORD {
  int32_t FIELD1;    // unused
  Str<20> SLINE2;    // Senate line 2 of the address
  Str<38> HLINE2;    // House line 2
  Str<30> LINE3;     // line 3 for both
  Str<5> HZIP;       // first five ZIP digits, House offices
  Str<5> SZIP;       // Senate offices
  uint8_t HTEL;      // telephone exchange, House offices
  uint8_t STEL;      // Senate offices
  Str<9> TITLE;      // courtesy title before a member's name
  Str<60> HEAD1;     // stationery heading lines
  Str<60> HEAD2;
  Str<60> HEAD3;
  Str<30> SIGNAME;   // name below the signature
  Str<20> CLOSING;   // closing salutation
  Str<4> FIELD15;    // unused
};

// BUILDS: office buildings.
struct BLD_RECORD {
  Str<1> BCODE;
  Str<40> BNAME;
};

// DOW: day names, read by record number.
struct DOW_RECORD {
  Str<9> DAYNAME;
};

// STATESCG: states.
struct STA_RECORD {
  Str<2> STCODE;
  Str<14> STNAME;
  uint8_t FIELD3;  // unused
};

// LETTERS: the letter library.
struct LET_RECORD {
  Str<1> LCODE;
  Str<40> LDESC;
};

// A letter's text: 40 lines of 66 characters; a line that ends a paragraph
// carries the paragraph mark (byte 255) after its text.
struct LET_LTEXT {
  Str<66> LINE[40];
};
inline constexpr uint8_t PARA_MARK = 255;

// CTYPES: committee types.
struct CTY_RECORD {
  Str<1> TCODE;
  Str<13> TNAME;
};

#pragma pack(pop)

#define KIVO_AT(T, f, off) static_assert(offsetof(T, f) == (off), #T "." #f)
static_assert(sizeof(MNA_RECORD) == 274);
KIVO_AT(MNA_RECORD, LNAME, 0);    KIVO_AT(MNA_RECORD, FNAME, 13);
KIVO_AT(MNA_RECORD, MCODE, 27);   KIVO_AT(MNA_RECORD, NICK, 31);
KIVO_AT(MNA_RECORD, FIELD5, 40);  KIVO_AT(MNA_RECORD, FIELD6, 65);
KIVO_AT(MNA_RECORD, BODY, 90);    KIVO_AT(MNA_RECORD, TAG, 91);
KIVO_AT(MNA_RECORD, PARTY, 92);   KIVO_AT(MNA_RECORD, STATE, 93);
KIVO_AT(MNA_RECORD, FIELD11, 95); KIVO_AT(MNA_RECORD, OCCUP, 97);
KIVO_AT(MNA_RECORD, WIFE, 117);   KIVO_AT(MNA_RECORD, FIELD14, 137);
KIVO_AT(MNA_RECORD, SEX, 141);    KIVO_AT(MNA_RECORD, RACE, 142);
KIVO_AT(MNA_RECORD, ADMIN, 143);  KIVO_AT(MNA_RECORD, LEGIS, 173);
KIVO_AT(MNA_RECORD, PRESS, 203);  KIVO_AT(MNA_RECORD, APPTS, 233);
KIVO_AT(MNA_RECORD, PHONE, 263);  KIVO_AT(MNA_RECORD, BLDG, 267);
KIVO_AT(MNA_RECORD, ROOM, 268);   KIVO_AT(MNA_RECORD, ZIP4, 272);
static_assert(sizeof(MNA_NOTES) == 550);

static_assert(sizeof(CNA_RECORD) == 62);
KIVO_AT(CNA_RECORD, CNAME, 0); KIVO_AT(CNA_RECORD, CCODE, 55);
KIVO_AT(CNA_RECORD, MAIN, 59); KIVO_AT(CNA_RECORD, CTYPE, 60);
KIVO_AT(CNA_RECORD, BODY, 61);

static_assert(sizeof(M2C_RECORD) == 9);
KIVO_AT(M2C_RECORD, CCODE, 0); KIVO_AT(M2C_RECORD, MCODE, 4);
KIVO_AT(M2C_RECORD, POS, 8);

static_assert(sizeof(TOP_RECORD) == 33);
KIVO_AT(TOP_RECORD, TOPIC, 0); KIVO_AT(TOP_RECORD, TNR, 14);
KIVO_AT(TOP_RECORD, IDXNR, 15); KIVO_AT(TOP_RECORD, SANR, 16);
KIVO_AT(TOP_RECORD, ST_MAP, 17);

static_assert(sizeof(MAS_RECORD) == 347);
KIVO_AT(MAS_RECORD, FIELD1, 0);    KIVO_AT(MAS_RECORD, SLINE2, 4);
KIVO_AT(MAS_RECORD, HLINE2, 24);   KIVO_AT(MAS_RECORD, LINE3, 62);
KIVO_AT(MAS_RECORD, HZIP, 92);     KIVO_AT(MAS_RECORD, SZIP, 97);
KIVO_AT(MAS_RECORD, HTEL, 102);    KIVO_AT(MAS_RECORD, STEL, 103);
KIVO_AT(MAS_RECORD, TITLE, 104);   KIVO_AT(MAS_RECORD, HEAD1, 113);
KIVO_AT(MAS_RECORD, HEAD2, 173);   KIVO_AT(MAS_RECORD, HEAD3, 233);
KIVO_AT(MAS_RECORD, SIGNAME, 293); KIVO_AT(MAS_RECORD, CLOSING, 323);
KIVO_AT(MAS_RECORD, FIELD15, 343);

static_assert(sizeof(BLD_RECORD) == 41);
KIVO_AT(BLD_RECORD, BCODE, 0); KIVO_AT(BLD_RECORD, BNAME, 1);
static_assert(sizeof(DOW_RECORD) == 9);
KIVO_AT(DOW_RECORD, DAYNAME, 0);
static_assert(sizeof(STA_RECORD) == 17);
KIVO_AT(STA_RECORD, STCODE, 0); KIVO_AT(STA_RECORD, STNAME, 2);
KIVO_AT(STA_RECORD, FIELD3, 16);
static_assert(sizeof(LET_RECORD) == 41);
KIVO_AT(LET_RECORD, LCODE, 0); KIVO_AT(LET_RECORD, LDESC, 1);
static_assert(sizeof(LET_LTEXT) == 2640);
static_assert(sizeof(CTY_RECORD) == 14);
KIVO_AT(CTY_RECORD, TCODE, 0); KIVO_AT(CTY_RECORD, TNAME, 1);
#undef KIVO_AT

// The declarations the store opens the files with.
const store::FileDecl& cnamesDecl();
const store::FileDecl& m2c2mDecl();
const store::FileDecl& mnamesDecl();
const store::FileDecl& topicsDecl();
const store::FileDecl& mast1Decl();
const store::FileDecl& buildsDecl();
const store::FileDecl& dowDecl();
const store::FileDecl& statescgDecl();
const store::FileDecl& lettersDecl(Program p = Program::Kivo1);
const store::FileDecl& ctypesDecl();

// All ten declarations of KIVO1 in the order it opens them: CNAMES, M2C2M,
// MNAMES, TOPICS, MAST1, BUILDS, DOW, STATESCG, LETTERS, CTYPES.
const std::vector<const store::FileDecl*>& allDecls(Program p = Program::Kivo1);
// The declaration of the named file ("MNAMES"), or nullptr.
const store::FileDecl* findDecl(std::string_view name, Program p = Program::Kivo1);

// One class per file: its record buffer, memo buffer, store::File and keys.
class CNAMES {
 public:
  explicit CNAMES(Program p = Program::Kivo1);
  CNA_RECORD RECORD;
  store::File file;
  store::Key &CNAMEK, &CCODEK, &MAINK, &CTYPEK, &BODYK;
};

class M2C2M {
 public:
  explicit M2C2M(Program p = Program::Kivo1);
  M2C_RECORD RECORD;
  store::File file;
  store::Key &CCODEK, &MCODEK;
};

class MNAMES {
 public:
  explicit MNAMES(Program p = Program::Kivo1);
  MNA_RECORD RECORD;
  MNA_NOTES NOTES;
  store::File file;
  store::Key &NAMEK, &MCODEK, &BODYK, &PARTYK, &FIELD11K, &LNAMEK, &TAGK;
};

class TOPICS {
 public:
  explicit TOPICS(Program p = Program::Kivo1);
  TOP_RECORD RECORD;
  store::File file;
  store::Key &TOPICK, &TOPICNRK;
};

class MAST1 {
 public:
  explicit MAST1(Program p = Program::Kivo1);
  MAS_RECORD RECORD;
  store::File file;
};

class BUILDS {
 public:
  explicit BUILDS(Program p = Program::Kivo1);
  BLD_RECORD RECORD;
  store::File file;
  store::Key& BCODEK;
};

class DOW {
 public:
  explicit DOW(Program p = Program::Kivo1);
  DOW_RECORD RECORD;
  store::File file;
};

class STATESCG {
 public:
  explicit STATESCG(Program p = Program::Kivo1);
  STA_RECORD RECORD;
  store::File file;
  store::Key &STNAMEK, &STCODEK;
};

class LETTERS {
 public:
  explicit LETTERS(Program p = Program::Kivo1);
  LET_RECORD RECORD;
  LET_LTEXT LTEXT;
  store::File file;
  store::Key &LCODEK, &LDESCK;
};

class CTYPES {
 public:
  explicit CTYPES(Program p = Program::Kivo1);
  CTY_RECORD RECORD;
  store::File file;
  store::Key& TCODEK;
};

}  // namespace kivo::data
