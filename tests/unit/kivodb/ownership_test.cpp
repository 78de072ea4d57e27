// Files a change replaces keep their owner, group and permission bits, and
// new ones take those of the folder's data files: an office shares its data
// folder through a group, and an update run by root or by another member of
// the group must not lock the others out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "helpers.h"

using namespace kivotest;

namespace {

constexpr uid_t kOwner = 4242, kOther = 4244;
constexpr gid_t kOffice = 4243;
const std::string kRoster = KIVO_SOURCE_DIR "/tests/unit/import/roster/";
const std::string kNext = KIVO_SOURCE_DIR "/tests/unit/import/roster-next/";

struct Owned {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  bool operator==(const Owned&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Owned& w) {
  return o << w.uid << ":" << w.gid << " " << std::oct << w.mode << std::dec;
}

std::map<std::string, Owned> owners(const fs::path& dir) {
  std::map<std::string, Owned> m;
  for (const auto& e : fs::directory_iterator(dir)) {
    struct stat st{};
    if (e.is_regular_file() && ::stat(e.path().c_str(), &st) == 0)
      m[e.path().filename().string()] = {st.st_uid, st.st_gid, mode_t(st.st_mode & 07777)};
  }
  return m;
}

// A shared data folder: the files of the office's owner and group, mode 664,
// in a folder of the group (setgid, 2775) that every user can reach.
fs::path sharedFolder(const TempFolder& t) {
  ::chmod(t.path.c_str(), 0755);
  const fs::path db = t.path / "db";
  EXPECT_EQ(kivodb({"create", db.string()}).rc, 0);
  for (const char* f : {"legislators-current.yaml", "committees-current.yaml", "committee-membership-current.yaml"})
    for (const std::string& from : {kRoster, kNext}) {
      fs::create_directories(t.path / fs::path(from).parent_path().filename());
      fs::copy_file(from + f, t.path / fs::path(from).parent_path().filename() / f, fs::copy_options::overwrite_existing);
    }
  for (const auto& e : fs::recursive_directory_iterator(t.path)) {
    EXPECT_EQ(::chown(e.path().c_str(), kOwner, kOffice), 0);
    ::chmod(e.path().c_str(), e.is_directory() ? 0755 : 0664);
  }
  EXPECT_EQ(::chown(db.c_str(), kOwner, kOffice), 0);
  EXPECT_EQ(::chmod(db.c_str(), 02775), 0);
  return db;
}

std::string roster(const TempFolder& t, const char* which) {
  const std::string d = (t.path / which).string() + "/";
  return d + "legislators-current.yaml " + d + "committees-current.yaml " + d + "committee-membership-current.yaml";
}

// The built kivodb as another user, by numeric ids (no account needed).
int kivodbAs(const std::string& ids, const std::string& args) {
  const std::string cmd = "setpriv " + ids + " " KIVO_BINARY_DIR "/kivodb " + args + " >/dev/null 2>&1";
  const int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool haveSetpriv() { return std::system("setpriv --version >/dev/null 2>&1") == 0; }

}  // namespace

TEST(Ownership, AnImportAndAnUpdateByRootKeepEveryFilesOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder's files to another owner";
  TempFolder t;
  const fs::path db = sharedFolder(t);
  const auto before = owners(db);
  Result first = kivodb({"import-legislators", db.string(), t.path / "roster" / "legislators-current.yaml",
                         t.path / "roster" / "committees-current.yaml",
                         t.path / "roster" / "committee-membership-current.yaml", "--allow-removals"});
  ASSERT_EQ(first.rc, 0) << first.err;
  // The next Congress with kivodb update, which also makes a backup.
  Result next = kivodb({"update", db.string(), "--from", (t.path / "roster-next").string(), "--yes", "--allow-removals"});
  ASSERT_EQ(next.rc, 0) << next.err;
  const auto after = owners(db);
  const Owned office{kOwner, kOffice, 0664};
  size_t departed = 0;
  for (const auto& [name, o] : after) {
    SCOPED_TRACE(name);
    if (before.count(name)) EXPECT_EQ(o, before.at(name));
    else EXPECT_EQ(o, office) << "a new file takes the data files' owner, group and mode";
    departed += name.rfind("departed-", 0) == 0;
  }
  EXPECT_EQ(departed, 1u);
  EXPECT_TRUE(after.count(".kivo-lock"));
  // The backup and its folder are the office's too.
  const auto backups = owners(db / "backups");
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(backups.begin()->second, office);
  struct stat st{};
  ASSERT_EQ(::stat((db / "backups").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kOwner);
  EXPECT_EQ(st.st_gid, kOffice);
}

TEST(Ownership, AnUpdateByAnotherMemberOfTheGroupLeavesTheFilesTheGroups) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to set up a folder of other users and run kivodb as one";
  if (!haveSetpriv()) GTEST_SKIP() << "setpriv (util-linux) is not installed";
  TempFolder t;
  const fs::path db = sharedFolder(t);
  // Another member of the office's group updates the roster.
  ASSERT_EQ(kivodbAs("--reuid=" + std::to_string(kOther) + " --regid=" + std::to_string(kOther) +
                         " --groups=" + std::to_string(kOffice),
                     "import-legislators " + db.string() + " " + roster(t, "roster") + " --allow-removals"),
            0);
  for (const auto& [name, o] : owners(db)) {
    SCOPED_TRACE(name);
    // A user cannot give a file away: the new files are the updater's, but
    // the group's, with the bits of the ones they replace.
    EXPECT_EQ(o.gid, kOffice);
    EXPECT_EQ(o.mode, 0664u);
  }
  // So the owner still works on every file: a load, which writes.
  writeFile(t.path / "letters.csv", "LCODE,LDESC\nQ,Thanks for the meeting\n");
  ::chmod((t.path / "letters.csv").c_str(), 0644);
  EXPECT_EQ(kivodbAs("--reuid=" + std::to_string(kOwner) + " --regid=" + std::to_string(kOffice) + " --clear-groups",
                     "load " + db.string() + " LETTERS " + (t.path / "letters.csv").string()),
            0);
  EXPECT_EQ(kivodbAs("--reuid=" + std::to_string(kOwner) + " --regid=" + std::to_string(kOffice) + " --clear-groups",
                     "check " + db.string()),
            0);
}

// The folder is the office's, and root runs the update: a link put in the
// place of DIR/backups is refused, never followed, so the folder it leads to
// keeps its owner and mode (before, it became the office's, mode 2775 — of
// /etc as well as of any other folder) and holds no backup.
TEST(Ownership, AnUpdateByRootNeverFollowsALinkInThePlaceOfTheBackupsFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder's files to another owner";
  TempFolder t;
  const fs::path db = sharedFolder(t);
  const fs::path elsewhere = t.path / "elsewhere";
  fs::create_directories(elsewhere);
  ASSERT_EQ(::chmod(elsewhere.c_str(), 0755), 0);
  fs::create_symlink(elsewhere, db / "backups");
  const auto before = owners(db);
  Result r = kivodb({"update", db.string(), "--from", (t.path / "roster").string(), "--yes", "--allow-removals"});
  EXPECT_EQ(r.rc, 1) << r.out;
  EXPECT_NE(r.err.find("backups: it is a link or not a folder"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Nothing was changed."), std::string::npos) << r.err;
  struct stat st{};
  ASSERT_EQ(::stat(elsewhere.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_TRUE(fs::is_empty(elsewhere));
  auto after = owners(db);
  after.erase(".kivo-lock");  // the folder's lock, which the update took
  EXPECT_EQ(after, before);
}
