// The folder lock: programs share it, a change takes it alone, and a
// refused change learns who has the folder.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "runtime/store/folderlock.h"
#include "support/lockholder.h"
#include "support/tempdir.h"

using kivo::store::FolderLock;
using Mode = kivo::store::FolderLock::Mode;
using kivo::test::LockHolder;
using kivo::test::TempFolder;

TEST(FolderLock, ProgramsShareItAndAChangeIsRefusedNamingWhoHasIt) {
  TempFolder t;
  LockHolder kivo1(t.path, Mode::Shared);
  ASSERT_TRUE(kivo1.held());
  FolderLock other;
  EXPECT_TRUE(other.take(t.path, Mode::Shared, false)) << "a second program shares the folder";
  // Given back here so that kivo1 is the only holder left; a second shared hold would still refuse
  // the exclusive take after kivo1 releases.
  other.release();

  FolderLock change;
  // Starts non-empty so the check below proves that a refused take clears the string; an empty
  // start would pass even if take never touched it.
  std::string error = "untouched";
  EXPECT_FALSE(change.take(t.path, Mode::Exclusive, false, &error));
  EXPECT_EQ(error, "") << "being held is no error";
  const std::string who = FolderLock::whoHasIt(t.path);
  EXPECT_NE(who.find("(pid " + std::to_string(kivo1.pid()) + ") has this folder open"), std::string::npos) << who;

  kivo1.release();
  EXPECT_TRUE(change.take(t.path, Mode::Exclusive, false, &error)) << error;
  // While the change holds it, a program cannot start on the folder.
  FolderLock program;
  EXPECT_FALSE(program.take(t.path, Mode::Shared, false));
}

TEST(FolderLock, TwoHoldersAreBothNamed) {
  TempFolder t;
  LockHolder a(t.path, Mode::Shared), b(t.path, Mode::Shared);
  ASSERT_TRUE(a.held() && b.held());
  // With two holders the sentence joins them with " and " and its verb turns plural, "have" where
  // the single holder above gets "has".
  const std::string who = FolderLock::whoHasIt(t.path);
  EXPECT_NE(who.find("(pid " + std::to_string(a.pid()) + ")"), std::string::npos) << who;
  EXPECT_NE(who.find("(pid " + std::to_string(b.pid()) + ")"), std::string::npos) << who;
  EXPECT_NE(who.find(" and "), std::string::npos) << who;
  EXPECT_NE(who.find("have this folder open"), std::string::npos) << who;
}

TEST(FolderLock, WaitTakesItWhenTheProgramEnds) {
  TempFolder t;
  LockHolder kivo1(t.path, Mode::Shared);
  ASSERT_TRUE(kivo1.held());
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kivo1.release();
  });
  // The clock starts after the thread does, so part of its 300 ms may already be gone; the 250 ms
  // bound leaves 50 ms for that.
  const auto start = std::chrono::steady_clock::now();
  FolderLock change;
  EXPECT_TRUE(change.take(t.path, Mode::Exclusive, true));
  // The thread uses kivo1 by reference and must end before it; destroying a thread still joinable
  // would also terminate the program.
  closer.join();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

TEST(FolderLock, ALockThatEndsWithItsHolderFreesTheFolder) {
  TempFolder t;
  {
    // Nothing calls release on this one: leaving the block destroys it, and the take by c relies
    // on that.
    FolderLock a;
    ASSERT_TRUE(a.take(t.path, Mode::Exclusive, false));
    FolderLock b;
    EXPECT_FALSE(b.take(t.path, Mode::Exclusive, false)) << "two openings of one process exclude each other";
  }
  FolderLock c;
  EXPECT_TRUE(c.take(t.path, Mode::Exclusive, false));
}
