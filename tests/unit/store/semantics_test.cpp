// What the procedures rely on: positioning, reading, writing, keys, errors.
#include <functional>
#include <sstream>
#include <vector>

#include "fixture.h"

namespace storetest {
namespace {

using kivo::ERRORCODE;
using kivo::ERROR;

// A letter file with descriptions B, A, B, C, B as records 1..5, so that the
// description key reads 2 (A), 1 3 5 (B), 4 (C).
class Positioning : public TempDir {
 protected:
  // Builds the five records afresh through the shared buffer. The scripts test also calls this by
  // hand for each of its cases, so it must work on a fixture that is already set up.
  void SetUp() override {
    TempDir::SetUp();
    // Nothing here resets f in TearDown, so when SetUp runs again the File of the preceding case
    // lives until this assignment, which destroys it after the new one is constructed.
    f = std::make_unique<File>(letterDecl(), &rec, memo);
    f->setDirectory(dir);
    f->create();
    const char* codes = "12345";
    // The third description is a lower-case b on purpose: records 1, 3 and 5 count as equal values
    // only if the key ignores case.
    const char* descs[] = {"B", "A", "b", "C", "B"};
    for (int i = 0; i < 5; ++i) {
      f->clear();
      rec.code[0] = codes[i];
      setStr(rec.desc, 40, descs[i]);
      f->add();
      ASSERT_EQ(ERRORCODE(), 0);
    }
  }
  // Runs a script of statements; reads report the record number read (0 for
  // an error), eof/bof report 1 or 0.
  std::string run(const std::string& script) {
    // Operations are separated by white space, so an argument cannot contain a blank.
    std::istringstream in(script);
    std::string op, out;
    Key& k = f->key("LDESCK");
    // Joins the numbers with single blanks and puts none in front, so that the result compares
    // directly with the reads column of the case table.
    auto note = [&](int v) { out += (out.empty() ? "" : " ") + std::to_string(v); };
    while (in >> op) {
      std::string arg;
      size_t colon = op.find(':');
      // Cuts at the first colon, and takes the argument before op is overwritten: "atp:B,3"
      // becomes op "atp" with arg "B,3".
      if (colon != std::string::npos) { arg = op.substr(colon + 1); op = op.substr(0, colon); }
      if (op == "set") f->set(k);
      else if (op == "at") { setStr(rec.desc, 40, arg); f->setAt(k); }
      else if (op == "atp") {
        // "B,3" splits into the value B and the pointer 3. The pointer tells apart records whose
        // descriptions are equal.
        size_t c = arg.find(',');
        setStr(rec.desc, 40, arg.substr(0, c));
        f->setAt(k, std::stoi(arg.substr(c + 1)));
      } else if (op == "rec") f->setRecordOrder();
      else if (op == "recat") f->setRecordOrder(std::stoi(arg));
      else if (op == "n") { f->next(); note(ERRORCODE() ? 0 : f->pointer()); }
      else if (op == "p") { f->previous(); note(ERRORCODE() ? 0 : f->pointer()); }
      else if (op == "skip") f->skip(std::stoi(arg));
      else if (op == "eof") note(f->eof());
      else if (op == "bof") note(f->bof());
      else if (op == "get") { setStr(rec.desc, 40, arg); f->get(k); note(ERRORCODE() ? 0 : f->pointer()); }
      else if (op == "getn") { f->get(std::stoi(arg)); note(ERRORCODE() ? 0 : f->pointer()); }
      else if (op == "del") f->del();
      else ADD_FAILURE() << "bad op " << op;
    }
    return out;
  }
  // The buffer f was constructed with: statements take key values and new records from it, and
  // successful reads overwrite it.
  Letter rec;
  char memo[64];
  // Declared after rec and memo, so it is destroyed before the buffers whose addresses it was
  // given.
  std::unique_ptr<File> f;
};

// Plays each script on a fresh file and compares the text run() returns. Only n, p, eof, bof, get
// and getn put a number into that text; the positioning operations, skip and del show through the
// reads after them.
TEST_F(Positioning, ScriptsReadTheRecordsTheTableEngineExpects) {
  // Two cases traced in the key order 2 1 3 5 4. After five NEXTs the position is behind 4;
  // skip:-2 moves it back over 4 and 5, so the next NEXT reads 5. "atp:B,4" names a pair no record
  // has, since record 4 is C; it falls between 3 and 5 of the B group, so NEXT reads 5.
  struct Case { const char* what; const char* script; const char* reads; } cases[] = {
      {"forward in key order, then 33", "set n n n n n n", "2 1 3 5 4 0"},
      {"backward from after the last", "set p p p p p p", "4 5 3 1 2 0"},
      {"SET(key,key): NEXT reads the first of equal values", "at:b n", "1"},
      {"SET(key,key): PREVIOUS reads the last of equal values", "at:B p", "5"},
      {"SET(key,key) between values", "at:BB n at:BB p", "4 5"},
      {"SET(key,key) past the end", "at:Z eof n at:Z p", "1 0 4"},
      {"SET(key,key,ptr) re-reads ptr", "atp:B,3 n atp:B,3 p", "3 3"},
      {"SET(key,key,ptr+1)+NEXT reads the one after", "atp:B,4 n", "5"},
      {"SET(key,key,ptr-1)+PREVIOUS reads the one before", "atp:B,2 p", "1"},
      {"SET(key,key,0)+NEXT reads the first of the value", "atp:B,0 n", "1"},
      {"after a read, NEXT and PREVIOUS go on from it", "set n n n p p", "2 1 3 1 2"},
      {"SKIP(-1) after NEXT re-reads it", "set n n skip:-1 n n", "2 1 1 3"},
      {"SKIP forward without reading", "set skip:2 n", "3"},
      {"SKIP back from after the last", "set n n n n n skip:-2 n", "2 1 3 5 4 5"},
      {"SKIP beyond the end", "set skip:9 eof n bof", "1 0 0"},
      {"after SET(key) PREVIOUS would read the last: not BOF", "set bof eof n n n n n eof bof", "0 0 2 1 3 5 4 1 0"},
      {"BOF before the first", "set n bof p", "2 1 0"},
      {"GET(key) then NEXT goes on in that key", "get:b n n", "1 3 5"},
      {"GET(key) of a missing value is 35", "get:Q", "0"},
      {"GET by number, GET(file,0) reads nothing", "getn:4 getn:0 getn:9", "4 0 0"},
      {"record order forward and back", "rec n n n n n n rec p", "1 2 3 4 5 0 5"},
      {"record order from a number", "recat:3 n recat:3 p", "3 3"},
      {"record order from outside the numbers", "recat:0 n recat:0 p recat:9 p recat:9 n", "1 0 5 0"},
      {"NEXT after DELETE of the current reads its follower", "at:B n n del n", "1 3 5"},
      {"PREVIOUS after DELETE reads the one before", "at:B n n del p", "1 3 1"},
  };
  for (auto& c : cases) {
    // Needed for each case because scripts with del change the file. The framework's own SetUp and
    // TearDown still run around the body, so two SetUps come in a row at the start and two
    // TearDowns at the end; both must bear that.
    SetUp();
    EXPECT_EQ(run(c.script), c.reads) << c.what << ": " << c.script;
    TearDown();
  }
}

TEST_F(Positioning, EmptyFileIsEofAndBofAndNextSets33) {
  // Creating again over the five records from SetUp leaves the file empty, as the count at the end
  // confirms.
  f->create();
  f->set(f->key(2));
  EXPECT_TRUE(f->eof());
  EXPECT_TRUE(f->bof());
  // Marks the buffer with a code none of the records had, so that a read which wrote to it would
  // show.
  rec.code[0] = 'x';
  f->next();
  EXPECT_EQ(ERRORCODE(), kivo::kRecordNotAvailable);
  EXPECT_EQ(ERROR(), "RECORD NOT AVAILABLE");
  EXPECT_EQ(rec.code[0], 'x') << "a failed NEXT leaves the buffer";
  // Comes after the error checks because records() clears the error like the other statements.
  EXPECT_EQ(f->records(), 0);
}

// The position is behind record 1 when the two records are added. AA lands between A and B, which
// the walk has passed, so record 6 is not read; BZ lands between the B group and C, so record 7
// comes after 5 and before 4.
TEST_F(Positioning, AddDuringIterationDoesNotBreakIt) {
  f->set(f->key("LDESCK"));
  f->next();  // 2 (A)
  f->next();  // 1 (B)
  // ADD takes its record from the same buffer that NEXT fills, so the record last read is set
  // aside and put back before the walk goes on.
  Letter keep = rec;
  rec.code[0] = '6';
  setStr(rec.desc, 40, "AA");  // sorts before the position
  f->add();
  rec.code[0] = '7';
  setStr(rec.desc, 40, "BZ");  // sorts after it
  f->add();
  rec = keep;
  std::vector<int> rest;
  // eof() is asked before each NEXT, so the loop stops without a failing read and no number of a
  // failed read gets into the list.
  while (!f->eof()) {
    f->next();
    rest.push_back(f->pointer());
  }
  EXPECT_EQ(rest, (std::vector<int>{3, 5, 7, 4}));
}

// Record 3 changes from b to D and must leave the B group for the end of the key: 2 (A), 1 and 5
// (B), 4 (C), 3 (D).
TEST_F(Positioning, PutThatMovesTheRecordKeepsTheOrderSound) {
  f->get(3);
  setStr(rec.desc, 40, "D");
  f->put();
  ASSERT_EQ(ERRORCODE(), 0);
  f->set(f->key(2));
  std::vector<int> order;
  while (!f->eof()) { f->next(); order.push_back(f->pointer()); }
  EXPECT_EQ(order, (std::vector<int>{2, 1, 5, 4, 3}));
  // Closing and opening again makes the last check read what reached the files, and shows that
  // OPEN accepts the keys after the move.
  f->close();
  f->open();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  f->get(3);
  EXPECT_EQ(clip(rec.desc, 40), "D");
}

// Unlike Positioning it prepares no file: its tests declare their own buffers and File, buffers
// first, so that the File is destroyed before them.
class Statements : public TempDir {};

TEST_F(Statements, UniqueKeysIgnoreCaseAndDuplicateTellsOthers) {
  Person p;
  File f(personDecl(), &p);
  f.setDirectory(dir);
  f.create();
  // Each refused add differs from an earlier one in case alone. The last pair expects the key to
  // treat the bytes \x87 and \x80 as one letter, so folding ASCII letters is not enough.
  struct Case { const char* l; const char* fn; int code; } adds[] = {
      {"Smith", "John", 0}, {"SMITH", "john", kivo::kCreatesDuplicateKey}, {"Smith", "Jane", 0},
      {"smith", "JANE", kivo::kCreatesDuplicateKey}, {"Sm\x87th", "X", 0}, {"SM\x80TH", "x", kivo::kCreatesDuplicateKey}};
  for (auto& c : adds) {
    f.clear();
    setStr(p.lname, 13, c.l);
    setStr(p.fname, 14, c.fn);
    f.add();
    EXPECT_EQ(ERRORCODE(), c.code) << c.l << " " << c.fn;
    if (c.code) {
      EXPECT_EQ(ERROR(), "CREATES DUPLICATE KEY");
    }
  }
  // Six adds with three refused: a refused ADD must not count as a record.
  EXPECT_EQ(f.records(), 3);
  // DUPLICATE: another record holds the value; the current one does not count.
  f.get(1);
  EXPECT_FALSE(f.duplicate(f.key("NAMEK")));
  // DUPLICATE judges the value now in the buffer, not the stored one: record 1 is still Smith John
  // in the file, but the buffer names Smith jane, which another record holds in another case.
  setStr(p.fname, 14, "jane");
  EXPECT_TRUE(f.duplicate(f.key("NAMEK")));
  EXPECT_FALSE(f.duplicate(f.key("TAGK"))) << "a duplicates key never reports DUPLICATE";
  // PUT onto another record's value fails and stores nothing.
  f.put();
  EXPECT_EQ(ERRORCODE(), kivo::kCreatesDuplicateKey);
  // Reading the record again replaces the changed buffer, so John can only come from the file.
  f.get(1);
  EXPECT_EQ(clip(p.fname, 14), "John");
}

TEST_F(Statements, OneCharacterCodesInEitherCaseAreOneCode) {
  Letter l;
  char memo[64];
  File f(letterDecl(), &l, memo);
  f.setDirectory(dir);
  f.create();
  f.clear();
  l.code[0] = 'a';
  f.add();
  EXPECT_EQ(ERRORCODE(), 0);
  l.code[0] = 'A';
  f.add();
  EXPECT_EQ(ERRORCODE(), kivo::kCreatesDuplicateKey);
  f.clear();
  l.code[0] = 'A';
  f.get(f.key("LCODEK"));
  EXPECT_EQ(ERRORCODE(), 0);
  // The key ignores case but the record keeps its own: asking with 'A' brings back the 'a' that
  // was stored.
  EXPECT_EQ(l.code[0], 'a');
}

TEST_F(Statements, TwoComponentKeyInBothOrders) {
  Member2 m;
  File f(m2cDecl(), &m);
  f.setDirectory(dir);
  f.create();
  // A pair is a duplicate only when both components match: the second add shares its ccode with
  // the first and the third its mcode, and both are accepted. The fourth repeats the first in
  // lower case and is refused.
  struct Pair { const char* c; const char* mc; int code; } adds[] = {
      {"1A.", "NYSR", 0}, {"1A.", "CA01", 0}, {"2B,", "NYSR", 0}, {"1a.", "nysr", kivo::kCreatesDuplicateKey}};
  for (auto& a : adds) {
    setStr(m.ccode, 4, a.c);
    setStr(m.mcode, 4, a.mc);
    m.pos[0] = ' ';
    f.add();
    EXPECT_EQ(ERRORCODE(), a.code) << a.c << a.mc;
  }
  // Reads the whole file in the order of the named key. It moves the position and overwrites m, so
  // anything prepared in m must be set after the call.
  auto list = [&](const char* key) {
    std::string s;
    f.set(f.key(key));
    while (!f.eof()) {
      f.next();
      s += clip(m.ccode, 4) + "/" + clip(m.mcode, 4) + " ";
    }
    return s;
  };
  EXPECT_EQ(list("CCODEK"), "1A./CA01 1A./NYSR 2B,/NYSR ");
  // The same text as for CCODEK is right for these records: by mcode CA01 comes first, then the
  // two of NYSR in ccode order, 1A. before 2B,.
  EXPECT_EQ(list("MCODEK"), "1A./CA01 1A./NYSR 2B,/NYSR ");
  // A member's committees: SET at (MCODE, lowest CCODE) and read while MCODE holds.
  f.clear(Fill::Lowest);
  setStr(m.mcode, 4, "NYSR");
  // The ccode left at its lowest value makes the position fall before the first NYSR record,
  // whatever its ccode is; a higher value there could skip some of the group.
  f.setAt(f.key("MCODEK"));
  std::string got;
  while (!f.eof()) {
    f.next();
    // Ends the group when a record of another mcode has been read. Here NYSR is the last group, so
    // eof() ends the loop instead.
    if (clip(m.mcode, 4) != "NYSR") break;
    got += clip(m.ccode, 4) + " ";
  }
  EXPECT_EQ(got, "1A. 2B, ");
}

// A people file made in dir with five people of both tags, both cases and
// numbers of either sign.
void fivePeople(File& f, Person& p, const fs::path& dir) {
  // The five become records 1 to 5 in the order listed, which the PUT test relies on when it reads
  // record 3 as Baker. The file is left open.
  f.setDirectory(dir);
  f.create();
  addPeople(f, p, {{"Young", "", 'T', 5, -7}, {"adams", "", 'N', -3, 100000}, {"Baker", "", 'T', 300, 0},
                   {"Clark", "", 'N', 0, -2000000000}, {"ames", "", 'T', -32768, 2000000000}});
}

TEST_F(Statements, StatusThenNameKeyAndNumericComponents) {
  Person p;
  File f(personDecl(), &p);
  fivePeople(f, p, dir);
  auto names = [&](const char* key) {
    std::string s;
    f.set(f.key(key));
    while (!f.eof()) { f.next(); s += clip(p.lname, 13) + " "; }
    return s;
  };
  // The N group comes before the T group, and names within a group ignore case: ames stands before
  // Baker although its first letter is lower case.
  EXPECT_EQ(names("TAGK"), "adams Clark ames Baker Young ");
  // Numeric components sort as signed numbers: -32768, -3, 0, 5, 300. Comparing them as text or as
  // unsigned values would put the negative ones elsewhere.
  EXPECT_EQ(names("ZIPK"), "ames adams Clark Young Baker ");
  EXPECT_EQ(names("NK"), "Clark Young Baker adams ames ");
  // Tagging one more member moves it into the T group by name.
  f.clear();
  // NAMEK covers the first name too. CLEAR has just blanked it, which matches the empty first name
  // this person was added with.
  setStr(p.lname, 13, "Clark");
  f.get(f.key("NAMEK"));
  ASSERT_EQ(ERRORCODE(), 0);
  // The lower-case t must join the T group, so Clark moves from behind adams to between Baker and
  // Young.
  p.tag[0] = 't';
  f.put();
  EXPECT_EQ(names("TAGK"), "adams ames Baker Clark Young ");
}

// Each PUT changes some components, or none, or only their case; every key
// must read afterwards exactly as BUILD makes it from the records, and a
// value taken in a unique key must leave the file as it was.
TEST_F(Statements, PutLeavesEveryKeyAsBuildWouldMakeIt) {
  // The changes are applied to record 3, Baker with tag T, zip 300 and n 0; error is the code PUT
  // must set.
  struct Case {
    const char* what;
    std::function<void(Person&)> change;
    int error;
  };
  const std::vector<Case> cases = {
      {"tag only", [](Person& p) { p.tag[0] = p.tag[0] == 'T' ? 'N' : 'T'; }, 0},
      {"case of the last name only", [](Person& p) { setStr(p.lname, 13, "BAKER"); }, 0},
      {"short only", [](Person& p) { p.zip = 17; }, 0},
      {"long only", [](Person& p) { p.n = -5; }, 0},
      {"last name: moves in NAMEK and TAGK", [](Person& p) { setStr(p.lname, 13, "Zeller"); }, 0},
      {"every component", [](Person& p) {
         setStr(p.lname, 13, "Abbot");
         setStr(p.fname, 14, "Ann");
         p.tag[0] = 'X';
         p.zip = -1;
         p.n = 1;
       }, 0},
      {"nothing", [](Person&) {}, 0},
      {"a name another record has", [](Person& p) { setStr(p.lname, 13, "ADAMS"); }, kivo::kCreatesDuplicateKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The framework has already set the fixture up, so each round first takes that down and starts
    // again in a fresh directory.
    TearDown();
    SetUp();
    Person p;
    File f(personDecl(), &p);
    fivePeople(f, p, dir);
    // Each key's record numbers in its order, and the records themselves.
    auto walk = [&] {
      // Gives one section for each key, such as "3:BakerT ", ended by "| ". With the name and tag
      // beside the number, a changed record shows as well as a changed order.
      std::string s;
      for (const char* k : {"NAMEK", "TAGK", "ZIPK", "NK"}) {
        f.set(f.key(k));
        while (!f.eof()) {
          f.next();
          s += std::to_string(f.pointer()) + ":" + clip(p.lname, 13) + p.tag[0] + " ";
        }
        s += "| ";
      }
      return s;
    };
    const std::string before = walk();
    // Must follow the walk, which leaves another record current: PUT rewrites the record last
    // read.
    f.get(3);
    c.change(p);
    f.put();
    // Checked before the next walk, whose statements would clear the error.
    EXPECT_EQ(ERRORCODE(), c.error);
    const std::string after = walk();
    if (c.error) {
      EXPECT_EQ(after, before);
    }
    // BUILD makes the keys anew from the records, so an equal walk afterwards shows that PUT had
    // left no key entry missing, stale or out of order.
    f.build();
    ASSERT_EQ(ERRORCODE(), 0);
    EXPECT_EQ(walk(), after);
    f.close();
  }
}

// Records 2 and 3 are deleted in that order. With reclaim the adds take the number deleted last
// first, so 3, then 2, and then append at 5. Without it the deleted numbers stay empty and the
// adds get 5, 6 and 7.
TEST_F(Statements, ReclaimReusesDeletedNumbersAndPlainFilesAppend) {
  for (bool reclaim : {true, false}) {
    Letter l;
    char memo[64];
    File f(letterDecl(reclaim), &l, memo);
    f.setDirectory(dir);
    f.create();
    for (char c : std::string("abcd")) {
      f.clear();
      l.code[0] = c;
      f.add();
    }
    f.get(2);
    f.del();
    f.get(3);
    f.del();
    EXPECT_EQ(f.records(), 2);
    f.clear();
    l.code[0] = 'e';
    f.add();
    // POINTER is the number the ADD gave, and must be saved before the next ADD replaces it.
    int first = f.pointer();
    l.code[0] = 'f';
    f.add();
    int second = f.pointer();
    l.code[0] = 'g';
    f.add();
    if (reclaim) {
      EXPECT_EQ(first, 3);
      EXPECT_EQ(second, 2);
      EXPECT_EQ(f.pointer(), 5);
    } else {
      EXPECT_EQ(first, 5);
      EXPECT_EQ(second, 6);
      EXPECT_EQ(f.pointer(), 7);
    }
    // Four added, two deleted, three added: five records either way, so the count does not include
    // the gaps of the plain file.
    EXPECT_EQ(f.records(), 5);
    f.get(2);
    EXPECT_EQ(ERRORCODE(), reclaim ? 0 : kivo::kRecordNotFound);
    f.close();
  }
}

TEST_F(Statements, MemoTravelsWithItsRecord) {
  Letter l;
  char memo[64];
  File f(letterDecl(), &l, memo);
  f.setDirectory(dir);
  f.create();
  f.clear();
  EXPECT_EQ(std::string(memo, 64), std::string(64, ' '));
  l.code[0] = 'A';
  std::memset(memo, 'x', 64);
  f.add();
  l.code[0] = 'B';
  std::memset(memo, 'y', 64);
  f.add();
  f.get(1);
  EXPECT_EQ(std::string(memo, 64), std::string(64, 'x'));
  // Changes the first seven bytes alone; the memo is a block of 64 bytes with no terminator, hence
  // memcpy.
  std::memcpy(memo, "changed", 7);
  f.put();
  f.close();
  f.open();
  // Code order is A then B, so the two NEXTs read record 1 with the changed memo and record 2 with
  // its y's.
  f.set(f.key(1));
  f.next();
  EXPECT_EQ(std::string(memo, 7), "changed");
  f.next();
  EXPECT_EQ(std::string(memo, 64), std::string(64, 'y'));
}

// A read that leaves the memo out (Memo::Skip) reads the record alone and
// leaves the memo buffer as it was; a PUT of the record so read keeps the
// memo as stored, whatever the buffer holds.  A read with the memo (or
// CLEAR) makes PUT write the buffer again.  The same inside a stream, where
// the memo as it stands may be one staged by a PUT of the same group.
TEST_F(Statements, AReadWithoutTheMemoLeavesItAndPutKeepsItAsStored) {
  struct Case {
    const char* name;
    std::function<void(File&, Letter&)> read;  // reads record 2 (code 'B') without its memo
  };
  // Each way must end on record 2. PREVIOUS needs two steps because the first one, from behind the
  // last, reads C; NEXT needs one, since a position set at number 2 reads 2 itself.
  const Case cases[] = {
      {"GET by key", [](File& f, Letter& l) { l.code[0] = 'B'; f.get(f.key("LCODEK"), Memo::Skip); }},
      {"GET by number", [](File& f, Letter&) { f.get(2, Memo::Skip); }},
      {"NEXT in record order", [](File& f, Letter&) { f.setRecordOrder(2); f.next(Memo::Skip); }},
      {"PREVIOUS in key order",
       [](File& f, Letter&) { f.set(f.key("LCODEK")); f.previous(Memo::Skip); f.previous(Memo::Skip); }},
  };
  for (bool streamed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (streamed ? ", streamed" : ""));
      TearDown();
      SetUp();
      Letter l;
      char memo[64];
      File f(letterDecl(), &l, memo);
      f.setDirectory(dir);
      f.create();
      for (char code : {'A', 'B', 'C'}) {
        f.clear();
        l.code[0] = code;
        setStr(l.desc, 40, std::string("desc ") + code);
        // Each memo is filled with its record's code, so that a memo stored with the wrong record
        // can be told by its letter.
        std::memset(memo, code, 64);
        f.add();
      }
      if (streamed) {
        f.stream();
        f.get(2);  // a PUT of the group writes record 2's memo first
        std::memset(memo, 'b', 64);
        f.put();
      }
      // In a stream the memo to keep is the b's put just above, not yet flushed; otherwise it is
      // the B's from the ADD.
      const std::string stored(64, streamed ? 'b' : 'B');
      // No record has a memo of this character, so it shows both a read that touches the buffer
      // and a PUT that wrongly writes it.
      std::memset(memo, '#', 64);
      c.read(f, l);
      ASSERT_EQ(ERRORCODE(), 0) << ERROR();
      ASSERT_EQ(f.pointer(), 2);
      EXPECT_EQ(clip(l.desc, 40), "desc B");
      EXPECT_EQ(std::string(memo, 64), std::string(64, '#')) << "the memo buffer is left as it was";
      setStr(l.desc, 40, "changed B");
      f.put();
      ASSERT_EQ(ERRORCODE(), 0) << ERROR();
      f.get(2);
      EXPECT_EQ(clip(l.desc, 40), "changed B");
      EXPECT_EQ(std::string(memo, 64), stored) << "PUT kept the memo as stored";
      // Read with its memo, the buffer is written again.
      std::memset(memo, 'n', 64);
      // The get(2) above read the memo too, so this PUT must store the n's. A File that still
      // remembered the earlier skipping read would keep the old memo.
      f.put();
      f.get(3, Memo::Skip);
      f.clear();  // CLEAR: the blank memo buffer is the one to write
      l.code[0] = 'C';
      setStr(l.desc, 40, "desc C");
      f.get(f.key("LCODEK"), Memo::Skip);
      f.get(1, Memo::Skip);
      // This full read follows several skipping ones and is the one that counts: the PUT after it
      // must write the c's.
      f.get(3);
      std::memset(memo, 'c', 64);
      f.put();
      // Commits the group in the streamed rounds, before the file is closed and read back.
      f.flush();
      f.close();
      f.open();
      // Record 1 was read without its memo but never put, so it still has the A's from its ADD.
      const std::pair<int, std::string> want[] = {{1, std::string(64, 'A')}, {2, std::string(64, 'n')},
                                                  {3, std::string(64, 'c')}};
      for (const auto& [r, m] : want) {
        f.get(r);
        EXPECT_EQ(std::string(memo, 64), m) << "record " << r;
      }
    }
  }
}

TEST_F(Statements, ClearFillsBlankLowestAndHighest) {
  Person p;
  File f(personDecl(), &p);
  // Numbers get the ends of their signed range, not the fill byte: all bytes \xFF would read as -1
  // in a signed field, not as the highest value.
  struct Case { Fill how; char s; int16_t zip; int32_t n; } cases[] = {
      {Fill::Blank, ' ', 0, 0}, {Fill::Lowest, '\0', -32768, INT32_MIN}, {Fill::Highest, '\xFF', 32767, INT32_MAX}};
  for (auto& c : cases) {
    f.clear(c.how);
    EXPECT_EQ(std::string(p.lname, 13), std::string(13, c.s));
    EXPECT_EQ(p.tag[0], c.s);
    int16_t zip = p.zip;  // copies: the record is packed
    int32_t n = p.n;
    EXPECT_EQ(zip, c.zip);
    EXPECT_EQ(n, c.n);
  }
}

TEST_F(Statements, OrdinaryFailuresSetErrorsAndImpossibleOnesHalt) {
  Letter l;
  char memo[64];
  File f(letterDecl(), &l, memo);
  f.setDirectory(dir);
  // Passes when fn throws kivo::Halt naming the given statement. The return in the handler skips
  // the failure below, which is reached only if fn came back normally.
  auto halts = [](auto fn, const char* statement) {
    try {
      fn();
    } catch (const kivo::Halt& h) {
      EXPECT_EQ(h.statement, statement);
      return;
    }
    ADD_FAILURE() << "no halt for " << statement;
  };
  halts([&] { f.next(); }, "ERROR IN NEXT");
  // The halt must come from GET itself: key(1) works on a file that is not open, while a halt from
  // key() names SET, as the unknown key name below shows.
  halts([&] { f.get(f.key(1)); }, "ERROR FROM GET");
  halts([&] { f.put(); }, "ERROR IN PUT");
  halts([&] { f.build(); }, "ERROR IN BUILD");
  // Opening a missing file is an ordinary failure: it sets an error the caller can test instead of
  // halting, and the File stays closed.
  f.open();
  EXPECT_EQ(ERRORCODE(), kivo::kFileNotFound);
  EXPECT_EQ(ERROR(), "FILE NOT FOUND");
  EXPECT_FALSE(f.isOpen());
  f.create();
  Member2 m;
  File other(m2cDecl(), &m);
  // A key belongs to the File it was taken from; handing it to another one halts even though f is
  // open now.
  halts([&] { f.set(other.key(1)); }, "ERROR IN SET");
  halts([&] { f.get(other.key(1)); }, "ERROR FROM GET");
  halts([&] { f.key("NOSUCHK"); }, "ERROR IN SET");
  // PUT and DELETE with no record read: 33.
  f.put();
  EXPECT_EQ(ERRORCODE(), kivo::kRecordNotAvailable);
  f.del();
  EXPECT_EQ(ERRORCODE(), kivo::kRecordNotAvailable);
  // GET(file, 0): nothing read, POINTER 0, 35; then PUT has nothing to rewrite.
  f.clear();
  l.code[0] = 'A';
  f.add();
  EXPECT_EQ(f.pointer(), 1);
  // The ADD left record 1 current. The failed read must drop it, or the PUT below would rewrite
  // record 1 instead of setting an error.
  f.get(0);
  EXPECT_EQ(ERRORCODE(), kivo::kRecordNotFound);
  EXPECT_EQ(f.pointer(), 0);
  f.put();
  EXPECT_EQ(ERRORCODE(), kivo::kRecordNotAvailable);
  // Every statement clears the error first.
  f.records();
  // The PUT before had left an error, so a zero here can only come from records() clearing it.
  EXPECT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(ERROR(), "");
}

}  // namespace
}  // namespace storetest
