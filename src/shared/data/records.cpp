#include "shared/data/records.h"

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace kivo::data {
namespace {

using store::FieldType;

struct F {
  const char* name;
  FieldType type;
  uint32_t width;
};
struct K {
  const char* name;
  std::initializer_list<const char*> parts;
  bool unique;
};

// Lays the fields end to end (offsets follow from the widths, as in the
// record structs, whose static_asserts pin the same offsets) and resolves key
// components by field name.
store::FileDecl makeDecl(const char* name, const char* prefix, size_t recordSize,
                         std::initializer_list<F> fields, std::initializer_list<K> keys,
                         bool create, bool reclaim, uint32_t memoSize = 0,
                         const char* memoName = "") {
  store::FileDecl d;
  d.name = name;
  d.prefix = prefix;
  uint32_t off = 0;
  for (const F& f : fields) {
    d.fields.push_back({f.name, f.type, off, f.width});
    off += f.width;
  }
  if (off != recordSize) throw std::logic_error(std::string("record size of ") + name);
  d.recordSize = off;
  for (const K& k : keys) {
    store::KeyDecl kd{k.name, {}, k.unique};
    for (const char* p : k.parts) {
      int idx = -1;
      for (size_t i = 0; i < d.fields.size(); ++i)
        if (d.fields[i].name == p) idx = int(i);
      if (idx < 0) throw std::logic_error(std::string("key component ") + p);
      kd.components.push_back(idx);
    }
    d.keys.push_back(std::move(kd));
  }
  d.memoSize = memoSize;
  d.memoName = memoName;
  d.create = create;
  d.reclaim = reclaim;
  return d;
}

constexpr FieldType S = FieldType::String;
constexpr FieldType B = FieldType::Byte;
constexpr FieldType H = FieldType::Short;
constexpr FieldType L = FieldType::Long;
constexpr FieldType LA = FieldType::LongArray;

}  // namespace

const store::FileDecl& cnamesDecl() {
  static const store::FileDecl d = makeDecl(
      "CNAMES", "CNA", sizeof(CNA_RECORD),
      {{"CNAME", S, 55}, {"CCODE", S, 4}, {"MAIN", S, 1}, {"CTYPE", S, 1}, {"BODY", S, 1}},
      {{"CNAMEK", {"CNAME"}, true},
       {"CCODEK", {"CCODE"}, true},
       {"MAINK", {"MAIN"}, false},
       {"CTYPEK", {"CTYPE", "CCODE"}, false},
       {"BODYK", {"BODY", "CCODE"}, false}},
      false, true);
  return d;
}

const store::FileDecl& m2c2mDecl() {
  static const store::FileDecl d = makeDecl(
      "M2C2M", "M2C", sizeof(M2C_RECORD), {{"CCODE", S, 4}, {"MCODE", S, 4}, {"POS", S, 1}},
      {{"CCODEK", {"CCODE", "MCODE"}, true}, {"MCODEK", {"MCODE", "CCODE"}, true}}, false,
      true);
  return d;
}

const store::FileDecl& mnamesDecl() {
  static const store::FileDecl d = makeDecl(
      "MNAMES", "MNA", sizeof(MNA_RECORD),
      {{"LNAME", S, 13},  {"FNAME", S, 14},  {"MCODE", S, 4},   {"NICK", S, 9},
       {"FIELD5", S, 25}, {"FIELD6", S, 25}, {"BODY", S, 1},    {"TAG", S, 1},
       {"PARTY", S, 1},   {"STATE", S, 2},   {"FIELD11", S, 2}, {"OCCUP", S, 20},
       {"WIFE", S, 20},   {"FIELD14", S, 4}, {"SEX", S, 1},     {"RACE", S, 1},
       {"ADMIN", S, 30},  {"LEGIS", S, 30},  {"PRESS", S, 30},  {"APPTS", S, 30},
       {"PHONE", S, 4},   {"BLDG", S, 1},    {"ROOM", S, 4},    {"ZIP4", H, 2}},
      {{"NAMEK", {"LNAME", "FNAME"}, true},
       {"MCODEK", {"MCODE"}, true},
       {"BODYK", {"BODY", "LNAME"}, false},
       {"PARTYK", {"PARTY", "LNAME"}, false},
       {"FIELD11K", {"FIELD11"}, false},
       {"LNAMEK", {"LNAME"}, false},
       {"TAGK", {"TAG", "LNAME"}, false}},
      false, true, sizeof(MNA_NOTES), "NOTES");
  return d;
}

const store::FileDecl& topicsDecl() {
  static const store::FileDecl d = makeDecl(
      "TOPICS", "TOP", sizeof(TOP_RECORD),
      {{"TOPIC", S, 14}, {"TNR", B, 1}, {"IDXNR", B, 1}, {"SANR", B, 1}, {"ST_MAP", LA, 16}},
      {{"TOPICK", {"TOPIC"}, true}, {"TOPICNRK", {"TNR"}, true}}, true, false);
  return d;
}

const store::FileDecl& mast1Decl() {
  static const store::FileDecl d = makeDecl(
      "MAST1", "MAS", sizeof(MAS_RECORD),
      {{"FIELD1", L, 4},   {"SLINE2", S, 20}, {"HLINE2", S, 38},  {"LINE3", S, 30},
       {"HZIP", S, 5},     {"SZIP", S, 5},    {"HTEL", B, 1},     {"STEL", B, 1},
       {"TITLE", S, 9},    {"HEAD1", S, 60},  {"HEAD2", S, 60},   {"HEAD3", S, 60},
       {"SIGNAME", S, 30}, {"CLOSING", S, 20}, {"FIELD15", S, 4}},
      {}, false, true);
  return d;
}

const store::FileDecl& buildsDecl() {
  static const store::FileDecl d =
      makeDecl("BUILDS", "BLD", sizeof(BLD_RECORD), {{"BCODE", S, 1}, {"BNAME", S, 40}},
               {{"BCODEK", {"BCODE"}, true}}, false, true);
  return d;
}

const store::FileDecl& dowDecl() {
  static const store::FileDecl d =
      makeDecl("DOW", "DOW", sizeof(DOW_RECORD), {{"DAYNAME", S, 9}}, {}, false, false);
  return d;
}

const store::FileDecl& statescgDecl() {
  static const store::FileDecl d = makeDecl(
      "STATESCG", "STA", sizeof(STA_RECORD),
      {{"STCODE", S, 2}, {"STNAME", S, 14}, {"FIELD3", B, 1}},
      {{"STNAMEK", {"STNAME"}, true}, {"STCODEK", {"STCODE"}, true}}, false, true);
  return d;
}

const store::FileDecl& lettersDecl(Program p) {
  auto make = [](bool create) {
    return makeDecl("LETTERS", "LET", sizeof(LET_RECORD), {{"LCODE", S, 1}, {"LDESC", S, 40}},
                    {{"LCODEK", {"LCODE"}, true}, {"LDESCK", {"LDESC"}, false}}, create, true,
                    sizeof(LET_LTEXT), "LTEXT");
  };
  static const store::FileDecl kivo1 = make(false);
  static const store::FileDecl kivol = make(true);
  return p == Program::Kivol ? kivol : kivo1;
}

const store::FileDecl& ctypesDecl() {
  static const store::FileDecl d =
      makeDecl("CTYPES", "CTY", sizeof(CTY_RECORD), {{"TCODE", S, 1}, {"TNAME", S, 13}},
               {{"TCODEK", {"TCODE"}, true}}, false, true);
  return d;
}

const std::vector<const store::FileDecl*>& allDecls(Program p) {
  static const std::vector<const store::FileDecl*> kivo1 = {
      &cnamesDecl(), &m2c2mDecl(),    &mnamesDecl(),  &topicsDecl(),
      &mast1Decl(),  &buildsDecl(),   &dowDecl(),     &statescgDecl(),
      &lettersDecl(Program::Kivo1),   &ctypesDecl()};
  static const std::vector<const store::FileDecl*> kivol = {
      &cnamesDecl(), &m2c2mDecl(),    &mnamesDecl(),  &topicsDecl(),
      &mast1Decl(),  &buildsDecl(),   &dowDecl(),     &statescgDecl(),
      &lettersDecl(Program::Kivol),   &ctypesDecl()};
  return p == Program::Kivol ? kivol : kivo1;
}

const store::FileDecl* findDecl(std::string_view name, Program p) {
  for (const store::FileDecl* d : allDecls(p)) {
    if (d->name.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size(); ++i)
      if (cp437::upper(uint8_t(d->name[i])) != cp437::upper(uint8_t(name[i]))) same = false;
    if (same) return d;
  }
  return nullptr;
}

CNAMES::CNAMES(Program)
    : RECORD{}, file(cnamesDecl(), &RECORD),
      CNAMEK(file.key(1)), CCODEK(file.key(2)), MAINK(file.key(3)), CTYPEK(file.key(4)),
      BODYK(file.key(5)) {}

M2C2M::M2C2M(Program) : RECORD{}, file(m2c2mDecl(), &RECORD), CCODEK(file.key(1)), MCODEK(file.key(2)) {}

MNAMES::MNAMES(Program)
    : RECORD{}, NOTES{}, file(mnamesDecl(), &RECORD, &NOTES),
      NAMEK(file.key(1)), MCODEK(file.key(2)), BODYK(file.key(3)), PARTYK(file.key(4)),
      FIELD11K(file.key(5)), LNAMEK(file.key(6)), TAGK(file.key(7)) {}

TOPICS::TOPICS(Program)
    : RECORD{}, file(topicsDecl(), &RECORD), TOPICK(file.key(1)), TOPICNRK(file.key(2)) {}

MAST1::MAST1(Program) : RECORD{}, file(mast1Decl(), &RECORD) {}

BUILDS::BUILDS(Program) : RECORD{}, file(buildsDecl(), &RECORD), BCODEK(file.key(1)) {}

DOW::DOW(Program) : RECORD{}, file(dowDecl(), &RECORD) {}

STATESCG::STATESCG(Program)
    : RECORD{}, file(statescgDecl(), &RECORD), STNAMEK(file.key(1)), STCODEK(file.key(2)) {}

LETTERS::LETTERS(Program p)
    : RECORD{}, LTEXT{}, file(lettersDecl(p), &RECORD, &LTEXT), LCODEK(file.key(1)), LDESCK(file.key(2)) {}

CTYPES::CTYPES(Program) : RECORD{}, file(ctypesDecl(), &RECORD), TCODEK(file.key(1)) {}

}  // namespace kivo::data
