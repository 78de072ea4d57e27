/*
 * Builds the store's declarations of the data files from the field and key lists in records.h, and
 * binds each file class to its declaration. An xxxDecl() function makes its declaration on the
 * first call and returns the same object from then on; the class constructors pass it to their
 * store::File together with the record buffer and any memo buffer. Since layout, declaration and
 * key members come from the same lists, a change belongs in the list and not here.
 */
#include "shared/data/records.h"

#include <string>

namespace kivo::data {
namespace {

using store::FieldType;

// The store's type of a field of C++ type T (see Field in records.h).
template <typename T>
struct TypeOf;
// TypeOf has no general definition, so a field of a C++ type without a line here fails to compile.
template <size_t N>
struct TypeOf<Str<N>> { static constexpr FieldType value = FieldType::String; };
template <>
struct TypeOf<uint8_t> { static constexpr FieldType value = FieldType::Byte; };
template <>
struct TypeOf<int16_t> { static constexpr FieldType value = FieldType::Short; };
template <>
struct TypeOf<int32_t> { static constexpr FieldType value = FieldType::Long; };
// The declared width is that of the whole array: ST_MAP, int32_t[4], takes 16 bytes, from offset
// 17 to the record's end at 33.
template <size_t N>
struct TypeOf<int32_t[N]> { static constexpr FieldType value = FieldType::LongArray; };

// What a declaration may set beyond its fields and keys. An empty {} in KIVO_DECL keeps these
// defaults: reclaim on and no memo.
struct Attributes {
  bool reclaim = true;
  uint32_t memoSize = 0;
  const char* memoName = "";
};

store::FileDecl makeDecl(const char* name, uint32_t recordSize,
                         std::vector<store::FieldDecl> fields, std::vector<store::KeyDecl> keys,
                         Attributes a) {
  store::FileDecl d;
  d.name = name;
  d.recordSize = recordSize;
  d.fields = std::move(fields);
  d.keys = std::move(keys);
  d.memoSize = a.memoSize;
  d.memoName = a.memoName;
  d.reclaim = a.reclaim;
  return d;
}

// The declaration of file NAME from the lists of prefix P (records.h): the
// fields with their offsets, and the keys with their components as indexes
// into the fields (an enumerator per field, so that a component that names
// no field does not compile).
#define KIVO_FIELD_INDEX(name, type, offset) name,
// Name, type and width all come from the list's line; the width is the field's sizeof, so it can't
// differ from the record struct.
#define KIVO_FIELD_DECL(name, type, offset) \
  store::FieldDecl{#name, TypeOf<Field<type>>::value, (offset), uint32_t(sizeof(Field<type>))},
#define KIVO_KEY_DECL(name, kind, ...) store::KeyDecl{#name, {__VA_ARGS__}, KeyKind::kind == KeyKind::Unique},
// The enum lives inside the lambda, so files may share field names such as MCODE. For M2C it makes
// CCODE 0, MCODE 1 and POS 2, and MCODEK's components become {1, 0}. The attributes come in as the
// variadic part because the commas between their braces would otherwise split them into several
// arguments.
#define KIVO_DECL(NAME, P, ...)                                                          \
  [] {                                                                                   \
    enum : int { KIVO_##P##_FIELDS(KIVO_FIELD_INDEX) };                                  \
    return makeDecl(NAME, uint32_t(sizeof(P##_RECORD)), {KIVO_##P##_FIELDS(KIVO_FIELD_DECL)}, \
                    {KIVO_##P##_KEYS(KIVO_KEY_DECL)}, Attributes __VA_ARGS__);           \
  }()

}  // namespace

// The static is built on first use, so the declaration is ready even for a constructor that runs
// before main().
const store::FileDecl& cnamesDecl() {
  static const store::FileDecl d = KIVO_DECL("CNAMES", CNA, {});
  return d;
}

const store::FileDecl& m2c2mDecl() {
  static const store::FileDecl d = KIVO_DECL("M2C2M", M2C, {});
  return d;
}

const store::FileDecl& mnamesDecl() {
  // The memo size is taken from the struct that MNAMES owns as its buffer, so the two change
  // together.
  static const store::FileDecl d =
      KIVO_DECL("MNAMES", MNA, {.memoSize = sizeof(MNA_NOTES), .memoName = "NOTES"});
  return d;
}

const store::FileDecl& topicsDecl() {
  static const store::FileDecl d = KIVO_DECL("TOPICS", TOP, {.reclaim = false});
  return d;
}

const store::FileDecl& mast1Decl() {
  static const store::FileDecl d = KIVO_DECL("MAST1", MAS, {});
  return d;
}

const store::FileDecl& buildsDecl() {
  static const store::FileDecl d = KIVO_DECL("BUILDS", BLD, {});
  return d;
}

// The key list is empty, so the declaration has no keys and the class no key members. Like TOPICS,
// it is declared with reclaim off.
const store::FileDecl& dowDecl() {
  static const store::FileDecl d = KIVO_DECL("DOW", DOW, {.reclaim = false});
  return d;
}

const store::FileDecl& statescgDecl() {
  static const store::FileDecl d = KIVO_DECL("STATESCG", STA, {});
  return d;
}

// Both programs declare it alike; KIVOL creates it when it is missing
// (its opening, as KIVO1's opening creates TOPICS).
const store::FileDecl& lettersDecl() {
  static const store::FileDecl d =
      KIVO_DECL("LETTERS", LET, {.memoSize = sizeof(LET_LTEXT), .memoName = "LTEXT"});
  return d;
}

const store::FileDecl& ctypesDecl() {
  static const store::FileDecl d = KIVO_DECL("CTYPES", CTY, {});
  return d;
}

// Holds pointers to the functions' statics, which stay valid as long as the program runs.
const std::vector<const store::FileDecl*>& allDecls() {
  static const std::vector<const store::FileDecl*> all = {
      &cnamesDecl(), &m2c2mDecl(),  &mnamesDecl(),   &topicsDecl(), &mast1Decl(),
      &buildsDecl(), &dowDecl(),    &statescgDecl(), &lettersDecl(), &ctypesDecl()};
  return all;
}

// Case is ignored by the CP437 table, so "mnames" finds MNAMES. The lengths are compared first,
// which also keeps the index inside both names; a name with a trailing blank finds nothing.
const store::FileDecl* findDecl(std::string_view name) {
  for (const store::FileDecl* d : allDecls()) {
    if (d->name.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size(); ++i)
      if (cp437::upper(uint8_t(d->name[i])) != cp437::upper(uint8_t(name[i]))) same = false;
    if (same) return d;
  }
  return nullptr;
}

// Each key member is bound to the file's key of its own name.
#define KIVO_KEY_BIND(name, kind, ...) , name(file.key(#name))

// Members are initialized in the order of the class, not of this list: file must stay declared
// before the keys, because each key reference is taken from file.key(). KIVO_KEY_BIND brings its
// own leading comma, so that an empty key list, as for MAST1 and DOW, adds nothing.
CNAMES::CNAMES() : RECORD{}, file(cnamesDecl(), &RECORD) KIVO_CNA_KEYS(KIVO_KEY_BIND) {}
M2C2M::M2C2M() : RECORD{}, file(m2c2mDecl(), &RECORD) KIVO_M2C_KEYS(KIVO_KEY_BIND) {}
MNAMES::MNAMES()
    : RECORD{}, NOTES{}, file(mnamesDecl(), &RECORD, &NOTES) KIVO_MNA_KEYS(KIVO_KEY_BIND) {}
TOPICS::TOPICS() : RECORD{}, file(topicsDecl(), &RECORD) KIVO_TOP_KEYS(KIVO_KEY_BIND) {}
MAST1::MAST1() : RECORD{}, file(mast1Decl(), &RECORD) KIVO_MAS_KEYS(KIVO_KEY_BIND) {}
BUILDS::BUILDS() : RECORD{}, file(buildsDecl(), &RECORD) KIVO_BLD_KEYS(KIVO_KEY_BIND) {}
DOW::DOW() : RECORD{}, file(dowDecl(), &RECORD) KIVO_DOW_KEYS(KIVO_KEY_BIND) {}
STATESCG::STATESCG() : RECORD{}, file(statescgDecl(), &RECORD) KIVO_STA_KEYS(KIVO_KEY_BIND) {}
// LTEXT is passed as the memo buffer and must have the size lettersDecl() declares, 2640 bytes.
LETTERS::LETTERS()
    : RECORD{}, LTEXT{}, file(lettersDecl(), &RECORD, &LTEXT) KIVO_LET_KEYS(KIVO_KEY_BIND) {}
CTYPES::CTYPES() : RECORD{}, file(ctypesDecl(), &RECORD) KIVO_CTY_KEYS(KIVO_KEY_BIND) {}

}  // namespace kivo::data
