// Reports, byte files, the run lock, the file-name check and the page
// layout of a byte stream.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/base/error.h"
#include "runtime/report/filename.h"
#include "runtime/report/lock.h"
#include "runtime/report/pages.h"
#include "runtime/report/report.h"

namespace kivo::report {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// While it lives, no file of this process grows beyond n bytes: a write
// past that fails (EFBIG), as on a full disk, instead of raising SIGXFSZ.
struct FileSizeLimit {
  rlimit old{};
  void (*oldHandler)(int);
  explicit FileSizeLimit(rlim_t n) {
    oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim = old;
    lim.rlim_cur = n;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
  }
};

struct Folder : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kivo-report-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
};

using Reports = Folder;

TEST_F(Reports, HeaderDetailFooterAndCounters) {
  Str<30> device("out.prn");
  int16_t line = 99, page = 99;
  Str<5> var("ab");
  Report r(device, &line, &page);
  r.setFolder(dir);
  r.header(Block().text("H\r").lines(2)).footer(Block().text("F\f"));
  Block detail;
  detail.text("<").var(var).text(">\n").lines(1);

  r.OPEN();
  EXPECT_TRUE(r.isOpen());
  EXPECT_EQ(page, 1);
  EXPECT_EQ(line, 3);  // 1 + the header's two lines
  r.PRINT(detail);
  r.PRINT(detail);
  EXPECT_EQ(line, 5);
  r.OPEN();  // already open: nothing happens
  EXPECT_EQ(line, 5);
  r.PRINTFOOTER();
  r.PRINTHEADER();
  EXPECT_EQ(page, 2);
  EXPECT_EQ(line, 3);
  r.CLOSE();
  EXPECT_FALSE(r.isOpen());
  EXPECT_FALSE(r.failed());
  // A variable is written at its full width, padded with blanks.
  EXPECT_EQ(slurp(dir / "out.prn"), "H\r<ab   >\n<ab   >\nF\fH\rF\f");
  r.CLOSE();  // not open: nothing
  EXPECT_EQ(slurp(dir / "out.prn"), "H\r<ab   >\n<ab   >\nF\fH\rF\f");
}

TEST_F(Reports, PrintOpensAndNoHeaderOrCounters) {
  Str<30> device("out.prn");
  spit(dir / "out.prn", "old contents");
  Report r(device);
  r.setFolder(dir);
  r.PRINT(Block().text("\r"));
  EXPECT_TRUE(r.isOpen());
  r.CLOSE();
  EXPECT_EQ(slurp(dir / "out.prn"), "\r");  // created empty, replacing the old file
}

TEST_F(Reports, PlusExtendsTheFileAndCreatesAMissingOne) {
  struct Case { std::string device, before; bool exists; std::string after; } cases[] = {
      {"+out.prn", "AB", true, "ABxy"},
      {"+   out.prn", "AB", true, "ABxy"},  // blanks after '+' dropped
      {"+out.prn", "", false, "xy"},
      {"out.prn", "AB", true, "xy"},
  };
  for (const auto& c : cases) {
    fs::remove(dir / "out.prn");
    if (c.exists) spit(dir / "out.prn", c.before);
    Str<30> device(c.device);
    Report r(device);
    r.setFolder(dir);
    r.OPEN();
    r.PRINT(Block().text("xy"));
    r.CLOSE();
    EXPECT_EQ(slurp(dir / "out.prn"), c.after) << c.device;
  }
}

TEST_F(Reports, DeviceThatCannotBeCreatedIsAnErrorNotARedirect) {
  fs::create_directories(dir / "out.prn");  // a folder of that name
  Str<30> device("out.prn");
  Report r(device);
  r.setFolder(dir);
  r.footer(Block().text("F"));
  r.OPEN();
  EXPECT_FALSE(r.isOpen());
  EXPECT_TRUE(r.failed());
  EXPECT_EQ(ERRORCODE(), kCannotCreate);
  EXPECT_NE(ERROR().find("out.prn"), std::string::npos);
  r.PRINT(Block().text("x"));
  r.CLOSE();
  EXPECT_TRUE(fs::is_directory(dir / "out.prn"));
}

TEST_F(Reports, FailedWriteIsReportedAtClose) {
  Str<30> device("out.prn");
  Report r(device);
  r.setFolder(dir);
  r.OPEN();
  ASSERT_TRUE(r.isOpen());
  r.PRINT(Block().text(std::string(100, 'x')));
  {
    // The disk fills: no file may grow beyond 10 bytes while the report's
    // buffer is written out at CLOSE.
    FileSizeLimit full(10);
    r.CLOSE();
  }
  EXPECT_TRUE(r.failed());
  EXPECT_EQ(ERRORCODE(), kWriteFailed);
  // A later run starts afresh.
  r.setFolder(dir);
  r.OPEN();
  r.CLOSE();
  EXPECT_FALSE(r.failed());
  EXPECT_EQ(ERRORCODE(), 0);
}

TEST_F(Reports, LinkInTheReportsPlaceIsRefusedAndItsTargetKept) {
  std::ofstream(dir / "CTYPES.DAT") << "precious";
  fs::create_symlink("CTYPES.DAT", dir / "out.prn");
  Str<30> device("out.prn");
  Report r(device);
  r.setFolder(dir);
  r.OPEN();
  EXPECT_FALSE(r.isOpen());
  EXPECT_TRUE(r.failed());
  EXPECT_EQ(ERRORCODE(), kCannotCreate);
  EXPECT_NE(r.failure().find("IS A LINK"), std::string::npos) << r.failure();
  r.PRINT(Block().text("x"));
  r.CLOSE();
  std::ifstream in(dir / "CTYPES.DAT");
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "precious");
  // The print run's lock refuses it too, and so does reading it.
  FileLock lock;
  EXPECT_FALSE(lock.acquire(dir / "out.prn"));
  EXPECT_NE(ERROR().find("IS A LINK"), std::string::npos) << ERROR();
  char buf[16];
  std::string name = (dir / "out.prn").string();
  ByteFile b(name, buf, sizeof buf);
  b.OPEN();
  EXPECT_FALSE(b.isOpen());
}

using ByteFiles = Folder;

TEST_F(ByteFiles, ReadInChunksAndWriteExactly) {
  std::string data(600, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
  spit(dir / "in.bin", data);
  spit(dir / "out.bin", "");
  char inBuf[255], outBuf[255];
  std::string inName = "in.bin", outName = "out.bin";
  ByteFile in(inName, inBuf, sizeof inBuf), out(outName, outBuf, sizeof outBuf);
  in.setFolder(dir);
  out.setFolder(dir);
  in.OPEN();
  ASSERT_EQ(ERRORCODE(), 0);
  out.OPEN();
  ASSERT_EQ(ERRORCODE(), 0);
  for (int copy = 0; copy < 2; ++copy) {
    in.SET();
    std::vector<size_t> chunks;
    while (!in.eof()) {
      in.NEXT();
      chunks.push_back(in.BYTES());
      std::memcpy(outBuf, inBuf, in.BYTES());
      out.ADD(in.BYTES());
      ASSERT_EQ(ERRORCODE(), 0);
    }
    EXPECT_EQ(chunks, (std::vector<size_t>{255, 255, 90}));
  }
  in.OPEN();
  EXPECT_EQ(ERRORCODE(), kFileAlreadyOpen);
  EXPECT_EQ(ERROR(), "FILE ALREADY OPEN");
  in.CLOSE();
  out.CLOSE();
  EXPECT_EQ(slurp(dir / "out.bin"), data + data);
  in.REMOVE();
  EXPECT_FALSE(fs::exists(dir / "in.bin"));
}

TEST_F(ByteFiles, MissingFileAndCopy) {
  char buf[16];
  Str<30> name("rep.prn");
  ByteFile f(name, buf, sizeof buf);
  f.setFolder(dir);
  f.OPEN();
  EXPECT_EQ(ERRORCODE(), kFileNotFound);
  EXPECT_FALSE(f.isOpen());

  spit(dir / "rep.prn", "report\r\n\f");
  spit(dir / "old.txt", "previous");
  f.COPY("old.txt");  // replaced
  EXPECT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(slurp(dir / "old.txt"), "report\r\n\f");
  f.COPY((dir / "sub" / "x.txt").string());  // the folder is missing
  EXPECT_EQ(ERRORCODE(), kCopyFailed);
  EXPECT_NE(ERROR().find("x.txt"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "sub"));
  EXPECT_EQ(slurp(dir / "rep.prn"), "report\r\n\f");  // the source stays
  // Nothing of a failed copy is left beside the target.
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().string().find("kivo-tmp"), std::string::npos) << e.path();
}

using Locks = Folder;

TEST_F(Locks, SecondHolderIsRefusedUntilReleased) {
  FileLock a, b;
  ASSERT_TRUE(a.acquire(dir / "device.prn"));
  EXPECT_FALSE(b.acquire(dir / "device.prn"));
  EXPECT_EQ(ERRORCODE(), kInUse);
  a.release();
  EXPECT_TRUE(b.acquire(dir / "device.prn"));
  // A holder that removed its file does not block a newcomer on the new one,
  // and the newcomer holds the file the name now leads to.
  fs::remove(dir / "device.prn");
  FileLock c;
  EXPECT_TRUE(c.acquire(dir / "device.prn"));
  FileLock d;
  EXPECT_FALSE(d.acquire(dir / "device.prn"));
}

using FileNames = Folder;

TEST_F(FileNames, AcceptedAndRefusedNames) {
  fs::create_directories(dir / "sub");
  fs::create_directories(dir / "other");
  spit(dir / "device.prn", "r");
  fs::create_symlink(dir / "device.prn", dir / "other" / "link.prn");
  const fs::path canon = fs::canonical(dir);
  RefuseTest refuse = [&](const fs::path& full) -> std::string {
    return sameFileAnyCase(full, dir / "device.prn") ? "REPORT FILE" : "";
  };
  struct Case { std::string typed, result, error; } cases[] = {
      {"letters.txt", (canon / "letters.txt").string(), ""},
      {"  sub/a.txt ", (canon / "sub" / "a.txt").string(), ""},
      {"sub/../b.txt", (canon / "b.txt").string(), ""},
      {(dir / "other" / "c.txt").string(), (canon / "other" / "c.txt").string(), ""},
      {"", "", "TYPE A FILE NAME"},
      {"sub", "", "THAT IS A FOLDER"},
      {"sub/", "", "THAT IS A FOLDER"},
      {".", "", "THAT IS A FOLDER"},
      {"missing/x.txt", "", "FOLDER NOT FOUND"},
      {"device.prn", "", "REPORT FILE"},
      {"DEVICE.PRN", "", "REPORT FILE"},
      {"./sub/../Device.Prn", "", "REPORT FILE"},
      {(dir / "device.prn").string(), "", "REPORT FILE"},
      {"other/link.prn", "", "REPORT FILE"},
      // "~/" is the home folder, as a shell reads it; "~x" is a plain name.
      {"~/h.txt", (canon / "home" / "h.txt").string(), ""},
      {"~", "", "THAT IS A FOLDER"},
      {"~x/h.txt", "", "FOLDER NOT FOUND"},
  };
  fs::create_directories(dir / "home");
  const char* home = std::getenv("HOME");
  const std::string oldHome = home ? home : "";
  ::setenv("HOME", (dir / "home").c_str(), 1);
  for (const auto& c : cases) {
    EXPECT_EQ(checkFileName(c.typed, dir, refuse), c.result) << c.typed;
    EXPECT_EQ(ERROR(), c.error) << c.typed;
  }
  if (home) ::setenv("HOME", oldHome.c_str(), 1);
  else ::unsetenv("HOME");
}

TEST(Pages, LineFeedsCarriageReturnsAndFormFeeds) {
  auto pages = layOutPages("\r\r\nab\r\ncd\rX\f\r\f\rlast");
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].lines, (std::vector<std::string>{"", "ab", "Xd"}));
  EXPECT_TRUE(pages[1].lines.empty());  // a page that only ejects
  EXPECT_EQ(pages[2].lines, (std::vector<std::string>{"last"}));
  // After the last form feed, carriage returns alone make no page.
  EXPECT_EQ(layOutPages("a\f\r\r").size(), 1u);
  EXPECT_EQ(layOutPages("a\f\r\n").size(), 2u);
  EXPECT_TRUE(layOutPages("").empty());
}

}  // namespace
}  // namespace kivo::report
