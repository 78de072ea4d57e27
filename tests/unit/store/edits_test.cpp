// PUT of an edit over what another process stored meanwhile: only the
// fields the edit changed are written.  The other process is a child with
// its own handle on the files, writing between this process's read and its
// store, as a second staffer's program does.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "fixture.h"

namespace storetest {
namespace {

using kivo::ERRORCODE;

// The person file with a memo (the notes of a record count as one field)
// and N as a second unique value, an id.
FileDecl notedDecl() {
  FileDecl d = personDecl();
  d.keys[3].unique = true;
  d.memoSize = 32;
  d.memoName = "NOTES";
  return d;
}

struct Noted {
  Person p{};
  char memo[32]{};
};

using Edit = std::function<void(File&, Noted&)>;

// Runs `edit` in a child process on its own handle of the folder's file,
// positioned on the record of that last name; true when it stored cleanly.
bool otherProcess(const fs::path& dir, const char* lname, const Edit& edit) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    Noted n;
    File f(notedDecl(), &n.p, n.memo);
    f.setDirectory(dir);
    f.open();
    setStr(n.p.lname, 13, lname);
    setStr(n.p.fname, 14, "Ann");
    f.get(f.key("NAMEK"));
    if (ERRORCODE() != 0) ::_exit(2);
    edit(f, n);
    const int err = ERRORCODE();
    f.close();
    ::_exit(err == 0 ? 0 : 3);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void setTag(Noted& n, char t) { n.p.tag[0] = t; }
void setMemo(Noted& n, const char* text) { setStr(n.memo, sizeof n.memo, text); }

struct Edits : TempDir {
  // A fresh folder with an empty file of noted persons over n's buffers.
  std::unique_ptr<File> freshFile(Noted& n) {
    TearDown();
    SetUp();
    auto f = std::make_unique<File>(notedDecl(), &n.p, n.memo);
    f->setDirectory(dir);
    f->create();
    return f;
  }
};

// A table of what the other process did between the read and the store, and
// what this process's edit changed: what the file then holds, whether the
// edit was told its value won over the other's.
TEST_F(Edits, OnlyTheChangedFieldsAreWrittenOverTheRecordAsItStands) {
  struct Case {
    const char* name;
    Edit other;  // nullptr: the other did nothing
    Edit mine;
    int16_t zip;
    char tag;
    const char* memo;
    const char* fname;
    bool clash;
  } cases[] = {
      {"nothing meanwhile", nullptr, [](File&, Noted& n) { setTag(n, 'T'); }, 100, 'T', "first notes", "Ann", false},
      {"other field: the other's zip and my tag",
       [](File& f, Noted& n) { n.p.zip = 999; f.put(); }, [](File&, Noted& n) { setTag(n, 'T'); }, 999, 'T',
       "first notes", "Ann", false},
      {"other field: the other's tag and my zip (a key moves)",
       [](File& f, Noted& n) { setTag(n, 'T'); f.put(); }, [](File&, Noted& n) { n.p.zip = 555; }, 555, 'T',
       "first notes", "Ann", false},
      {"same field, other values: mine wins and is told",
       [](File& f, Noted& n) { setTag(n, 'X'); f.put(); }, [](File&, Noted& n) { setTag(n, 'T'); }, 100, 'T',
       "first notes", "Ann", true},
      {"same field, same value: no clash",
       [](File& f, Noted& n) { setTag(n, 'T'); f.put(); }, [](File&, Noted& n) { setTag(n, 'T'); }, 100, 'T',
       "first notes", "Ann", false},
      {"the other's notes and my tag",
       [](File& f, Noted& n) { setMemo(n, "their notes"); f.put(); }, [](File&, Noted& n) { setTag(n, 'T'); }, 100,
       'T', "their notes", "Ann", false},
      {"both changed the notes: mine win and are told",
       [](File& f, Noted& n) { setMemo(n, "their notes"); f.put(); },
       [](File&, Noted& n) { setMemo(n, "my notes"); }, 100, 'N', "my notes", "Ann", true},
      {"the other renamed the first name, I changed the zip",
       [](File& f, Noted& n) { setStr(n.p.fname, 14, "Anne"); f.put(); }, [](File&, Noted& n) { n.p.zip = 7; }, 7,
       'N', "first notes", "Anne", false},
      {"my edit changed nothing", [](File& f, Noted& n) { n.p.zip = 321; f.put(); }, [](File&, Noted&) {}, 321, 'N',
       "first notes", "Ann", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Noted n;
    const auto file = freshFile(n);
    File& f = *file;
    addPeople(f, n.p, {{"Bell", "Ann", 'N', 50, 1}});
    f.clear();
    setStr(n.p.lname, 13, "Adams");
    setStr(n.p.fname, 14, "Ann");
    setTag(n, 'N');
    n.p.zip = 100;
    setMemo(n, "first notes");
    f.add();
    ASSERT_EQ(ERRORCODE(), 0);
    const int32_t adams = f.pointer();
    // Read, as a form does; keep the record as read.
    f.get(adams);
    const Noted asRead = n;
    if (c.other) {
      ASSERT_TRUE(otherProcess(dir, "Adams", c.other));
    }
    c.mine(f, n);
    const bool clash = f.putChanges(&asRead.p, asRead.memo);
    ASSERT_EQ(ERRORCODE(), 0) << kivo::ERROR();
    EXPECT_EQ(clash, c.clash);
    // The buffer holds the record as written.
    EXPECT_EQ(n.p.zip, c.zip);
    EXPECT_EQ(clip(n.p.fname, 14), c.fname);
    // The file, read afresh by another handle, and through the keys.
    Noted r;
    File g(notedDecl(), &r.p, r.memo);
    g.setDirectory(dir);
    g.open();
    g.get(adams);
    ASSERT_EQ(ERRORCODE(), 0);
    EXPECT_EQ(r.p.zip, c.zip);
    EXPECT_EQ(r.p.tag[0], c.tag);
    EXPECT_EQ(clip(r.memo, sizeof r.memo), c.memo);
    EXPECT_EQ(clip(r.p.fname, 14), c.fname);
    r.p.zip = c.zip;
    g.get(g.key("ZIPK"));
    EXPECT_EQ(ERRORCODE(), 0) << "the zip key has the record at its zip";
    EXPECT_EQ(g.pointer(), adams);
    setStr(r.p.lname, 13, "Adams");
    setStr(r.p.fname, 14, c.fname);
    g.get(g.key("NAMEK"));
    EXPECT_EQ(g.pointer(), adams) << "the name key has the record under its name";
    setStr(r.p.fname, 14, "Ann");
    r.p.tag[0] = c.tag;
    setStr(r.p.lname, 13, "Adams");
    g.setAt(g.key("TAGK"));
    g.next();
    EXPECT_EQ(g.pointer(), adams) << "the tag key has the record under its tag";
    EXPECT_EQ(g.records(), 2);
  }
}

// A record deleted meanwhile is not written back, neither into its empty
// slot nor over a new record that was given its number; an edit that takes
// a unique value another record took meanwhile is refused.
TEST_F(Edits, ARecordGoneOrAValueTakenMeanwhileIsRefused) {
  struct Case {
    const char* name;
    Edit other;
    int code;
    int32_t records;
  } cases[] = {
      {"deleted", [](File& f, Noted&) { f.del(); }, 33, 1},
      {"renamed and given another id: no value left to know it by, taken as another record",
       [](File& f, Noted& n) {
         setStr(n.p.fname, 14, "Anne");
         n.p.n = 77;
         f.put();
       },
       33, 2},
      {"deleted and its number given to a new record",
       [](File& f, Noted& n) {
         f.del();
         f.clear();
         setStr(n.p.lname, 13, "Carter");
         setStr(n.p.fname, 14, "Cy");
         f.add();
       },
       33, 2},
      {"my new name taken meanwhile",
       [](File& f, Noted& n) {
         f.clear();
         setStr(n.p.lname, 13, "Baker");
         setStr(n.p.fname, 14, "Bo");
         f.add();
       },
       40, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Noted n;
    const auto file = freshFile(n);
    File& f = *file;
    addPeople(f, n.p, {{"Adams", "Ann", 'N', 100, 1}, {"Bell", "Ann", 'N', 50, 2}});
    setStr(n.p.lname, 13, "Adams");
    setStr(n.p.fname, 14, "Ann");
    f.get(f.key("NAMEK"));
    const int32_t adams = f.pointer();
    const Noted asRead = n;
    ASSERT_TRUE(otherProcess(dir, "Adams", c.other));
    setStr(n.p.lname, 13, "Baker");
    setStr(n.p.fname, 14, "Bo");
    setTag(n, 'T');
    EXPECT_FALSE(f.putChanges(&asRead.p, asRead.memo));
    EXPECT_EQ(ERRORCODE(), c.code);
    Noted r;
    File g(notedDecl(), &r.p, r.memo);
    g.setDirectory(dir);
    g.open();
    EXPECT_EQ(g.records(), c.records);
    g.get(adams);
    if (c.code == 33 && c.records == 2) {
      EXPECT_NE(clip(r.p.lname, 13), "Baker") << "the record in that slot stays as the other stored it";
      EXPECT_NE(r.p.tag[0], 'T');
    }
    if (c.code == 40) {
      EXPECT_EQ(clip(r.p.lname, 13), "Adams");
    }
  }
}

// The merge on its own, span by span: bytes no field covers count as a
// field, a memo as one more, and a file without a memo takes no memo.
TEST(MergeEdit, FieldsGapsAndMemo) {
  FileDecl d;
  d.name = "GAPS";
  d.recordSize = 8;
  d.fields = {str("A", 0, 2), str("B", 4, 2)};  // bytes 2-3 and 6-7 are no field's
  d.memoSize = 2;
  uint8_t base[8] = {1, 1, 2, 2, 3, 3, 4, 4}, edit[8] = {9, 1, 2, 2, 3, 3, 4, 8}, now[8] = {1, 7, 2, 5, 3, 3, 4, 4};
  uint8_t bm[2] = {0, 0}, em[2] = {0, 0}, nm[2] = {6, 6};
  EXPECT_TRUE(mergeEdit(d, now, nm, edit, em, base, bm));  // field A: both changed it
  const uint8_t want[8] = {9, 1, 2, 5, 3, 3, 4, 8};
  EXPECT_EQ(0, std::memcmp(now, want, 8));
  EXPECT_EQ(nm[0], 6) << "the memo the edit left alone keeps the other's";
  uint8_t now2[8] = {1, 1, 2, 2, 3, 3, 4, 4};
  EXPECT_FALSE(mergeEdit(d, now2, nullptr, edit, nullptr, base, nullptr));
  EXPECT_EQ(now2[0], 9);
  EXPECT_EQ(now2[7], 8);
}

}  // namespace
}  // namespace storetest
