// The journal's own reading: which records of a journal count, in the
// layout that reuses its blocks lap after lap and in the earlier one that
// appended from the file's start; a torn last record, stale records of
// earlier laps, damage in the middle.
#include <string>
#include <vector>

#include "fixture.h"
#include "runtime/store/format.h"
#include "runtime/store/journal.h"

namespace storetest {
namespace {

using End = JournalScan::End;

JournalScan scan(const std::string& s) { return scanJournal(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

// A record of counter g in lap `lap`, changing a few bytes of the data file.
std::string record(uint64_t g, uint32_t lap) {
  JournalRecord r;
  r.begin();
  std::string bytes(20 + g % 7, char('a' + g % 26));
  r.addRegion(jnl::kFileData, 512 + g, bytes.data(), bytes.size());
  r.seal(g, 77, lap);
  return {reinterpret_cast<const char*>(r.bytes().data()), r.bytes().size()};
}

// The same record as the earlier layout wrote it (KJR2: no lap).
std::string earlier(std::string r) {
  const uint32_t magic = jnl::kMagicV2, zero = 0;
  std::memcpy(&r[jnl::kMagicAt], &magic, 4);
  std::memcpy(&r[jnl::kLapAt], &zero, 4);
  std::memcpy(&r[r.size() - 4], &magic, 4);
  uint64_t sum = fmt::checksum(reinterpret_cast<const uint8_t*>(r.data()), r.size() - jnl::kTrail);
  std::memcpy(&r[r.size() - jnl::kTrail], &sum, 8);
  return r;
}

// A head block whose slots name laps a and b (0: a slot never written).
std::string headBlock(uint32_t a, uint32_t b) {
  std::string h(jnl::kRecordsAt, '\0');
  for (int i = 0; i < 2; ++i) {
    uint32_t lap = i ? b : a;
    if (!lap) continue;
    auto s = journalSlot(lap, 1000 + lap, 77);
    std::memcpy(&h[size_t(i) * jnl::kSlotSize], s.data(), s.size());
  }
  return h;
}

// Records of counters [from, to) in lap `lap` appended to j; their offsets.
std::vector<size_t> appendRecords(std::string& j, uint64_t from, uint64_t to, uint32_t lap) {
  std::vector<size_t> at;
  for (uint64_t g = from; g < to; ++g) {
    at.push_back(j.size());
    j += lap ? record(g, lap) : earlier(record(g, 1));
  }
  return at;
}

TEST(JournalScan, CountsTheRecordsOfTheCurrentLapOnly) {
  std::string j = headBlock(5, 4);
  const std::vector<size_t> at = appendRecords(j, 10, 14, 5);
  const size_t end = j.size();
  JournalScan whole = scan(j);
  EXPECT_EQ(whole.head.layout, JournalLayout::Laps);
  EXPECT_EQ(whole.head.lap, 5u);
  EXPECT_EQ(whole.end, End::Clean);
  EXPECT_EQ(whole.records, at);
  EXPECT_EQ(whole.soundEnd, end);
  EXPECT_EQ(journalRecordLap(reinterpret_cast<const uint8_t*>(&j[at[0]])), 5u);

  // What follows the records in a reused journal: zeros of a growth step, or
  // records an earlier lap left there, even one whose counter follows on.
  std::string zeros = j + std::string(3000, '\0');
  std::string stale = j;
  appendRecords(stale, 14, 18, 4);
  appendRecords(stale, 3, 6, 3);
  for (const std::string* s : {&zeros, &stale}) {
    JournalScan r = scan(*s);
    EXPECT_EQ(r.end, End::Clean);
    EXPECT_EQ(r.records, at);
    EXPECT_EQ(r.soundEnd, end);
  }

  // The last record cut anywhere, or torn over an earlier lap's record: the
  // other three count, and the next record goes where it began.
  for (size_t cut = at[3] + 1; cut < end; cut += 3) {
    std::string torn = stale;
    std::string older = record(90, 4);
    torn.replace(cut, older.size(), older);
    for (const std::string& s : {j.substr(0, cut), torn}) {
      JournalScan r = scan(s);
      ASSERT_EQ(r.end, End::Clean) << cut;
      ASSERT_EQ(r.records.size(), 3u) << cut;
      ASSERT_EQ(r.soundEnd, at[3]) << cut;
    }
  }

  // A byte changed in any record but the last: damage, whatever the byte.
  for (int rec = 0; rec < 3; ++rec) {
    for (size_t i = at[size_t(rec)]; i < at[size_t(rec) + 1]; ++i) {
      std::string d = stale;
      d[i] = char(d[i] ^ 0x40);
      JournalScan r = scan(d);
      ASSERT_EQ(r.end, End::Damaged) << "record " << rec << " byte " << i;
      ASSERT_EQ(r.records.size(), size_t(rec));
      ASSERT_FALSE(r.later.empty());
    }
  }
  // A record of the lap out of sequence (one left out) is damage too.
  std::string gap = j.substr(0, at[1]) + j.substr(at[2]);
  EXPECT_EQ(scan(gap).end, End::Damaged);
}

TEST(JournalScan, TheSlotWithTheHigherLapNamesTheCurrentOne) {
  std::string lap5 = headBlock(5, 4);
  appendRecords(lap5, 10, 14, 5);
  // A checkpoint wrote lap 6 into the other slot: lap 5's records no longer
  // count; the next record goes at the start.
  std::string next = headBlock(5, 6) + lap5.substr(jnl::kRecordsAt);
  JournalScan r = scan(next);
  EXPECT_EQ(r.head.lap, 6u);
  EXPECT_EQ(r.head.slot, 1);
  EXPECT_TRUE(r.records.empty());
  EXPECT_EQ(r.end, End::Clean);
  EXPECT_EQ(r.soundEnd, jnl::kRecordsAt);
  // That slot torn at any byte: lap 5 stands, with its records (all of them
  // already in the synced files, since the checkpoint syncs them first).
  for (size_t b = 0; b < jnl::kSlotUsed; ++b) {
    std::string torn = next;
    torn[jnl::kSlotSize + b] = char(torn[jnl::kSlotSize + b] ^ 0x08);
    JournalScan t = scan(torn);
    ASSERT_EQ(t.head.lap, 5u) << b;
    ASSERT_EQ(t.records.size(), 4u) << b;
  }
  // Both slots damaged: nothing tells the lap, so a sound record is damage.
  std::string none = next;
  none[3] ^= 1;
  none[jnl::kSlotSize + 3] ^= 1;
  JournalScan n = scan(none);
  EXPECT_EQ(n.head.layout, JournalLayout::NoHead);
  EXPECT_TRUE(n.records.empty());
  EXPECT_EQ(n.end, End::Damaged);
}

TEST(JournalScan, TheEarlierLayoutStillReads) {
  std::string j;
  const std::vector<size_t> at = appendRecords(j, 10, 14, 0);
  JournalScan whole = scan(j);
  EXPECT_EQ(whole.head.layout, JournalLayout::Appended);
  EXPECT_EQ(whole.end, End::Clean);
  EXPECT_EQ(whole.records, at);
  EXPECT_EQ(whole.soundEnd, j.size());
  EXPECT_EQ(journalRecordFileId(reinterpret_cast<const uint8_t*>(j.data())), 77u);
  // Cut anywhere in the last record: a torn tail, the other three kept.
  for (size_t cut = at[3] + 1; cut < j.size(); ++cut) {
    JournalScan s = scan(j.substr(0, cut));
    ASSERT_EQ(s.end, End::TornTail) << cut;
    ASSERT_EQ(s.records.size(), 3u);
    ASSERT_EQ(s.soundEnd, at[3]);
  }
  for (int rec = 0; rec < 3; ++rec) {
    std::string d = j;
    d[at[size_t(rec)] + 20] ^= 0x40;
    JournalScan s = scan(d);
    ASSERT_EQ(s.end, End::Damaged) << rec;
    ASSERT_EQ(s.records.size(), size_t(rec));
  }
  std::string gap = j.substr(0, at[1]) + j.substr(at[2]);
  EXPECT_EQ(scan(gap).end, End::Damaged);
  // Records of the present kind never count in it, nor the other way round.
  std::string mixed = j.substr(0, at[2]) + record(12, 1) + record(13, 1);
  EXPECT_EQ(scan(mixed).records.size(), 2u);
  std::string laps = headBlock(1, 0);
  appendRecords(laps, 10, 12, 0);
  EXPECT_TRUE(scan(laps).records.empty());
  JournalScan empty = scan(std::string());
  EXPECT_EQ(empty.head.layout, JournalLayout::Empty);
  EXPECT_EQ(empty.end, End::Clean);
}

// The byte compares behind a group's journal diffs and a PUT's choice of
// keys: the first and the last differing byte found as a plain byte loop
// finds them, for every length up to a few words, every place of one or two
// changes, and every start.
TEST(Differences, FirstAndLastDifferingByteAtEveryPlace) {
  auto plainFirst = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t from) {
    for (size_t i = from; i < a.size(); ++i)
      if (a[i] != b[i]) return i;
    return a.size();
  };
  auto plainLastEnd = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t from) {
    for (size_t i = a.size(); i > from; --i)
      if (a[i - 1] != b[i - 1]) return i;
    return from;
  };
  for (size_t n = 0; n <= 80; ++n) {
    std::vector<uint8_t> a(n);
    for (size_t i = 0; i < n; ++i) a[i] = uint8_t(i * 37 + 5);
    for (size_t p = 0; p <= n; ++p)
      for (size_t q = p; q <= n; q += 9) {
        std::vector<uint8_t> b = a;
        if (p < n) b[p] ^= 0x80;  // p == n: the two agree
        if (q < n && q != p) b[q] ^= 0x01;
        for (size_t from = 0; from <= n; from += 5) {
          EXPECT_EQ(fmt::firstDifference(a.data(), b.data(), from, n), plainFirst(a, b, from))
              << "n " << n << " p " << p << " q " << q << " from " << from;
          EXPECT_EQ(fmt::lastDifferenceEnd(a.data(), b.data(), from, n), plainLastEnd(a, b, from))
              << "n " << n << " p " << p << " q " << q << " from " << from;
        }
      }
  }
}

}  // namespace
}  // namespace storetest
