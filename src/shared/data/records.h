// The ten data files of KIVO1 and KIVOL: their record layouts, memos, keys
// and declarations, and one class per file that owns the record buffer, the
// memo buffer and the open store::File with its keys under their names.
//
// Procedures name a field through the file's record buffer (k.MNA.LNAME is a
// reference to k.MNAMES.RECORD.LNAME) and a key through the file object
// (k.MNAMES.NAMEK).  Every record is packed: the fields lie in declaration
// order without gaps, numbers little-endian as the machine stores them.
//
// Each file's layout is written once, as two lists:
//
//   #define KIVO_BLD_FIELDS(X)   X(field, C++ type, offset)   one line a field
//     X(BCODE, Str<1>, 0)
//     X(BNAME, Str<40>, 1)
//   #define KIVO_BLD_KEYS(K)     K(key, Unique or Duplicates, components...)
//     K(BCODEK, Unique, BCODE)
//
// The record struct (BLD_RECORD, with a static_assert on each field's offset
// and on the record size), the store's declaration (buildsDecl()) and the
// key members of the file class (BUILDS::BCODEK, bound by name) are all made
// from these lists, so adding a field or a key is one line.  A component
// that names no field, a field at another offset than its line says, or a
// misspelt key name in a procedure fails to compile.  The offsets and the
// order of the keys are those of the files on disk: key n is kept in
// NAME.Knn, so a new key goes at the end of its list.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/base/str.h"
#include "runtime/store/store.h"

namespace kivo::data {

// The kind of a key in a KEYS list.
enum class KeyKind { Unique, Duplicates };

// A field's C++ type as written in a FIELDS list: Str<n> (STRING(n)),
// uint8_t (BYTE), int16_t (SHORT), int32_t (LONG), int32_t[n] (LONG DIM(n)).
// The alias lets an array type stand before the member's name.
template <typename T>
using Field = T;

// What a FIELDS and a KEYS list make (used below and in records.cpp).
#define KIVO_RECORD_MEMBER(name, type, offset) Field<type> name;
#define KIVO_RECORD_OFFSET(name, type, offset) \
  static_assert(offsetof(Record, name) == (offset), "offset of " #name);
// The record struct R of list FIELDS, `size` bytes, each field at its offset.
#define KIVO_RECORD(R, FIELDS, size)                         \
  struct R {                                                 \
    FIELDS(KIVO_RECORD_MEMBER)                               \
  };                                                         \
  struct R##_LAYOUT {                                        \
    using Record = R;                                        \
    FIELDS(KIVO_RECORD_OFFSET)                               \
    static_assert(sizeof(Record) == (size), "size of " #R);  \
  }
#define KIVO_KEY_MEMBER(name, kind, ...) store::Key& name;

#pragma pack(push, 1)

// MNAMES: members of Congress.
#define KIVO_MNA_FIELDS(X)                                                              \
  X(LNAME, Str<13>, 0)     /* last name */                                             \
  X(FNAME, Str<14>, 13)    /* first name */                                            \
  X(MCODE, Str<4>, 27)     /* state code + district number, or + SR / JR (senator) */   \
  X(NICK, Str<9>, 31)      /* nickname */                                              \
  X(FIELD5, Str<25>, 40)   /* unused by the programs; the importer keeps the roster id */ \
  X(FIELD6, Str<25>, 65)   /* unused */                                                \
  X(BODY, Str<1>, 90)      /* "S" Senate, "H" House */                                 \
  X(TAG, Str<1>, 91)       /* "T" tagged for the current letter, "N" not */            \
  X(PARTY, Str<1>, 92)     /* "R", "D", or the first letter of another party */        \
  X(STATE, Str<2>, 93)     /* state code (STATESCG) */                                 \
  X(FIELD11, Str<2>, 95)   /* unused, keyed */                                         \
  X(OCCUP, Str<20>, 97)    /* former occupation */                                     \
  X(WIFE, Str<20>, 117)    /* wife's name */                                           \
  X(FIELD14, Str<4>, 137)  /* unused */                                                \
  X(SEX, Str<1>, 141)      /* "M" or "F" */                                            \
  X(RACE, Str<1>, 142)     /* "C", "N", "O" or "H" */                                  \
  X(ADMIN, Str<30>, 143)   /* staff: administration */                                 \
  X(LEGIS, Str<30>, 173)   /* staff: legislation */                                    \
  X(PRESS, Str<30>, 203)   /* staff: press */                                          \
  X(APPTS, Str<30>, 233)   /* staff: appointments */                                   \
  X(PHONE, Str<4>, 263)    /* last four digits of the office telephone */              \
  X(BLDG, Str<1>, 267)     /* office building code (BUILDS) */                         \
  X(ROOM, Str<4>, 268)     /* office room number */                                    \
  X(ZIP4, int16_t, 272)    /* four-digit suffix of the office ZIP+4 */
#define KIVO_MNA_KEYS(K)                   \
  K(NAMEK, Unique, LNAME, FNAME)           \
  K(MCODEK, Unique, MCODE)                 \
  K(BODYK, Duplicates, BODY, LNAME)        \
  K(PARTYK, Duplicates, PARTY, LNAME)      \
  K(FIELD11K, Duplicates, FIELD11)         \
  K(LNAMEK, Duplicates, LNAME)             \
  K(TAGK, Duplicates, TAG, LNAME)
KIVO_RECORD(MNA_RECORD, KIVO_MNA_FIELDS, 274);

// The member's notes: 11 lines of 50 characters.
struct MNA_NOTES {
  Str<50> LINE[11];
};
static_assert(sizeof(MNA_NOTES) == 550);

// CNAMES: committees and subcommittees.
#define KIVO_CNA_FIELDS(X)                                              \
  X(CNAME, Str<55>, 0)  /* committee name */                           \
  X(CCODE, Str<4>, 55)  /* committee code */                           \
  X(MAIN, Str<1>, 59)   /* "M" main committee, anything else a subcommittee */ \
  X(CTYPE, Str<1>, 60)  /* committee type code (CTYPES) */             \
  X(BODY, Str<1>, 61)   /* "S" Senate, "H" House, "J" Joint */
#define KIVO_CNA_KEYS(K)              \
  K(CNAMEK, Unique, CNAME)            \
  K(CCODEK, Unique, CCODE)            \
  K(MAINK, Duplicates, MAIN)          \
  K(CTYPEK, Duplicates, CTYPE, CCODE) \
  K(BODYK, Duplicates, BODY, CCODE)
KIVO_RECORD(CNA_RECORD, KIVO_CNA_FIELDS, 62);

// M2C2M: one record per member and committee.
#define KIVO_M2C_FIELDS(X)                                              \
  X(CCODE, Str<4>, 0)  /* committee code */                            \
  X(MCODE, Str<4>, 4)  /* member code */                               \
  X(POS, Str<1>, 8)    /* "C" chairman, "R" ranking, anything else none */
#define KIVO_M2C_KEYS(K)          \
  K(CCODEK, Unique, CCODE, MCODE) \
  K(MCODEK, Unique, MCODE, CCODE)
KIVO_RECORD(M2C_RECORD, KIVO_M2C_FIELDS, 9);

// TOPICS: opened by KIVO1, never read or written.
#define KIVO_TOP_FIELDS(X)  \
  X(TOPIC, Str<14>, 0)      \
  X(TNR, uint8_t, 14)       \
  X(IDXNR, uint8_t, 15)     \
  X(SANR, uint8_t, 16)      \
  X(ST_MAP, int32_t[4], 17)
#define KIVO_TOP_KEYS(K)     \
  K(TOPICK, Unique, TOPIC)   \
  K(TOPICNRK, Unique, TNR)
KIVO_RECORD(TOP_RECORD, KIVO_TOP_FIELDS, 33);

// MAST1: the office's stationery constants, one record.
#define KIVO_MAS_FIELDS(X)                                         \
  X(FIELD1, int32_t, 0)     /* unused */                          \
  X(SLINE2, Str<20>, 4)     /* Senate line 2 of the address */    \
  X(HLINE2, Str<38>, 24)    /* House line 2 */                    \
  X(LINE3, Str<30>, 62)     /* line 3 for both */                 \
  X(HZIP, Str<5>, 92)       /* first five ZIP digits, House offices */ \
  X(SZIP, Str<5>, 97)       /* Senate offices */                  \
  X(HTEL, uint8_t, 102)     /* telephone exchange, House offices */ \
  X(STEL, uint8_t, 103)     /* Senate offices */                  \
  X(TITLE, Str<9>, 104)     /* courtesy title before a member's name */ \
  X(HEAD1, Str<60>, 113)    /* stationery heading lines */        \
  X(HEAD2, Str<60>, 173)                                          \
  X(HEAD3, Str<60>, 233)                                          \
  X(SIGNAME, Str<30>, 293)  /* name below the signature */        \
  X(CLOSING, Str<20>, 323)  /* closing salutation */              \
  X(FIELD15, Str<4>, 343)   /* unused */
#define KIVO_MAS_KEYS(K)
KIVO_RECORD(MAS_RECORD, KIVO_MAS_FIELDS, 347);

// BUILDS: office buildings.
#define KIVO_BLD_FIELDS(X) \
  X(BCODE, Str<1>, 0)      \
  X(BNAME, Str<40>, 1)
#define KIVO_BLD_KEYS(K) K(BCODEK, Unique, BCODE)
KIVO_RECORD(BLD_RECORD, KIVO_BLD_FIELDS, 41);

// DOW: day names, read by record number.
#define KIVO_DOW_FIELDS(X) X(DAYNAME, Str<9>, 0)
#define KIVO_DOW_KEYS(K)
KIVO_RECORD(DOW_RECORD, KIVO_DOW_FIELDS, 9);

// STATESCG: states.
#define KIVO_STA_FIELDS(X)              \
  X(STCODE, Str<2>, 0)                  \
  X(STNAME, Str<14>, 2)                 \
  X(FIELD3, uint8_t, 16)  /* unused */
#define KIVO_STA_KEYS(K)       \
  K(STNAMEK, Unique, STNAME)   \
  K(STCODEK, Unique, STCODE)
KIVO_RECORD(STA_RECORD, KIVO_STA_FIELDS, 17);

// LETTERS: the letter library.
#define KIVO_LET_FIELDS(X) \
  X(LCODE, Str<1>, 0)      \
  X(LDESC, Str<40>, 1)
#define KIVO_LET_KEYS(K)       \
  K(LCODEK, Unique, LCODE)     \
  K(LDESCK, Duplicates, LDESC)
KIVO_RECORD(LET_RECORD, KIVO_LET_FIELDS, 41);

// A letter's text: 40 lines of 66 characters; a line that ends a paragraph
// carries the paragraph mark (byte 255) after its text.
struct LET_LTEXT {
  Str<66> LINE[40];
};
static_assert(sizeof(LET_LTEXT) == 2640);
inline constexpr uint8_t PARA_MARK = 255;

// CTYPES: committee types.
#define KIVO_CTY_FIELDS(X) \
  X(TCODE, Str<1>, 0)      \
  X(TNAME, Str<13>, 1)
#define KIVO_CTY_KEYS(K) K(TCODEK, Unique, TCODE)
KIVO_RECORD(CTY_RECORD, KIVO_CTY_FIELDS, 14);

#pragma pack(pop)

// The declarations the store opens the files with.
const store::FileDecl& cnamesDecl();
const store::FileDecl& m2c2mDecl();
const store::FileDecl& mnamesDecl();
const store::FileDecl& topicsDecl();
const store::FileDecl& mast1Decl();
const store::FileDecl& buildsDecl();
const store::FileDecl& dowDecl();
const store::FileDecl& statescgDecl();
const store::FileDecl& lettersDecl();
const store::FileDecl& ctypesDecl();

// All ten declarations of KIVO1 in the order it opens them: CNAMES, M2C2M,
// MNAMES, TOPICS, MAST1, BUILDS, DOW, STATESCG, LETTERS, CTYPES.
const std::vector<const store::FileDecl*>& allDecls();
// The declaration of the named file ("MNAMES"), or nullptr.
const store::FileDecl* findDecl(std::string_view name);

// One class per file: its record buffer, memo buffer, store::File and keys.
class CNAMES {
 public:
  CNAMES();
  CNA_RECORD RECORD;
  store::File file;
  KIVO_CNA_KEYS(KIVO_KEY_MEMBER)
};

class M2C2M {
 public:
  M2C2M();
  M2C_RECORD RECORD;
  store::File file;
  KIVO_M2C_KEYS(KIVO_KEY_MEMBER)
};

class MNAMES {
 public:
  MNAMES();
  MNA_RECORD RECORD;
  MNA_NOTES NOTES;
  store::File file;
  KIVO_MNA_KEYS(KIVO_KEY_MEMBER)
};

class TOPICS {
 public:
  TOPICS();
  TOP_RECORD RECORD;
  store::File file;
  KIVO_TOP_KEYS(KIVO_KEY_MEMBER)
};

class MAST1 {
 public:
  MAST1();
  MAS_RECORD RECORD;
  store::File file;
  KIVO_MAS_KEYS(KIVO_KEY_MEMBER)
};

class BUILDS {
 public:
  BUILDS();
  BLD_RECORD RECORD;
  store::File file;
  KIVO_BLD_KEYS(KIVO_KEY_MEMBER)
};

class DOW {
 public:
  DOW();
  DOW_RECORD RECORD;
  store::File file;
  KIVO_DOW_KEYS(KIVO_KEY_MEMBER)
};

class STATESCG {
 public:
  STATESCG();
  STA_RECORD RECORD;
  store::File file;
  KIVO_STA_KEYS(KIVO_KEY_MEMBER)
};

class LETTERS {
 public:
  LETTERS();
  LET_RECORD RECORD;
  LET_LTEXT LTEXT;
  store::File file;
  KIVO_LET_KEYS(KIVO_KEY_MEMBER)
};

class CTYPES {
 public:
  CTYPES();
  CTY_RECORD RECORD;
  store::File file;
  KIVO_CTY_KEYS(KIVO_KEY_MEMBER)
};

}  // namespace kivo::data
