// KIVO as an administrator installs it: the tree `cmake --install` makes (the
// files, their modes, manual pages that render), and the Debian package
// installed with dpkg into a scratch root; in both, the programs run from the
// installed files with no build or source folder in reach: kivodb create
// finds the shipped data, kivo1 (in tmux) its help text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../harness/command.h"
#include "../harness/tmux.h"
#include "runtime/base/version.h"
#include "support/tempdir.h"

namespace kivo::test {
namespace {

namespace fs = std::filesystem;
using e2e::runCommand;
using e2e::Tmux;

const std::string kBuild = KIVO_BINARY_DIR;

int modeOf(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The installed programs under `prefix` make a data folder and start on it:
// kivodb's data and kivo1's help come from prefix/share/kivo.
void runsFromTheInstalledFiles(const fs::path& prefix) {
  TempFolder work{"kivo-installed"};
  const fs::path bin = prefix / "bin", data = work.path / "data";
  auto version = runCommand(Tmux::quote((bin / "kivodb").string()) + " --version", work.path.string());
  EXPECT_EQ(version.out, std::string("kivodb (KIVO) ") + kivoVersion() + "\n");
  auto create = runCommand(Tmux::quote((bin / "kivodb").string()) + " create data", work.path.string());
  ASSERT_EQ(create.status, 0) << create.err;
  EXPECT_NE(create.out.find("MNAMES: created"), std::string::npos) << create.out;
  EXPECT_EQ(create.out.find("MNAMES: created, 0 records"), std::string::npos) << create.out;

  e2e::TmuxOptions o;
  o.cwd = data.string();
  o.env = {{"LANG", "C.UTF-8"}, {"PATH", bin.string() + ":/usr/bin:/bin"}};
  Tmux t("kivo1", o);
  ASSERT_TRUE(t.waitFor("Choices")) << t.captureText();
  t.sendKeys({"F1"});
  EXPECT_TRUE(t.waitFor("Help: KIVOM")) << t.captureText();
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitGone("Help: KIVOM")) << t.captureText();
  t.sendKeys({"Enter"});
  EXPECT_TRUE(t.waitFor("Members alphabetically")) << t.captureText();
  t.sendKeys({"C-]"});
  ASSERT_TRUE(t.waitFor("Choices")) << t.captureText();
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitExit()) << t.captureText();
  EXPECT_EQ(t.exitStatus(), 0);
}

// Each command that `kivodb --help` lists has its entry in kivodb(1).
std::vector<std::string> commandsOfTheHelp(const std::string& help) {
  std::vector<std::string> names;
  std::istringstream in(help.substr(help.find("Commands:")));
  for (std::string line; std::getline(in, line) && line != "";) {
    if (line.size() > 2 && line[0] == ' ' && line[1] == ' ' && std::islower(static_cast<unsigned char>(line[2]))) {
      std::string name = line.substr(2, line.find(' ', 2) - 2);
      if (names.empty() || names.back() != name) names.push_back(name);
    }
  }
  return names;
}

TEST(Install, TheTreeItsModesAndManualPages) {
  TempFolder prefix{"kivo-prefix"};
  auto r = runCommand("cmake --install " + Tmux::quote(kBuild) + " --prefix " + Tmux::quote(prefix.path.string()));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  struct Expect {
    std::string path;
    int mode;
  };
  std::vector<Expect> files = {{"bin/kivo1", 0755}, {"bin/kivol", 0755}, {"bin/kivodb", 0755},
                               {"share/kivo/KIVO1.HLP", 0644}};
  for (const auto& e : fs::directory_iterator(fs::path(KIVO_SOURCE_DIR) / "data"))
    if (e.path().extension() == ".csv") files.push_back({"share/kivo/data/" + e.path().filename().string(), 0644});
  for (const char* page : {"kivo1.1", "kivol.1", "kivodb.1"})
    files.push_back({std::string("share/man/man1/") + page, 0644});
  ASSERT_GT(files.size(), 12u);
  for (const Expect& f : files) {
    SCOPED_TRACE(f.path);
    EXPECT_TRUE(fs::is_regular_file(prefix.path / f.path));
    EXPECT_EQ(modeOf(prefix.path / f.path), f.mode);
  }
  // The manual pages render without a warning, in the usual sections.
  for (const char* page : {"kivo1", "kivol", "kivodb"}) {
    SCOPED_TRACE(page);
    const std::string file = Tmux::quote((prefix.path / "share/man/man1" / (std::string(page) + ".1")).string());
    auto lint = runCommand("LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z " + file);
    EXPECT_EQ(lint.status, 0);
    EXPECT_EQ(lint.err, "");
    auto text = runCommand("LC_ALL=C.UTF-8 groff -man -Tascii -P-cbou " + file);
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "SEE ALSO"})
      EXPECT_NE(text.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    EXPECT_NE(text.out.find("--help"), std::string::npos);
  }
  auto help = runCommand(Tmux::quote((prefix.path / "bin/kivodb").string()) + " --help");
  auto manual = runCommand("LC_ALL=C.UTF-8 groff -man -Tascii -P-cbou " +
                           Tmux::quote((prefix.path / "share/man/man1/kivodb.1").string()));
  const auto commands = commandsOfTheHelp(help.out);
  ASSERT_GE(commands.size(), 7u) << help.out;
  for (const std::string& c : commands) EXPECT_NE(manual.out.find("\n       " + c + " "), std::string::npos) << c;

  runsFromTheInstalledFiles(prefix.path);
}

// The package holds the same files under /usr and depends on the shared
// libraries the programs use and on the font the PDF letters are set in,
// nothing else; dpkg installs it into a scratch root and the programs run
// from there.
TEST(Install, TheDebianPackage) {
  TempFolder out{"kivo-deb"};
  auto pack = runCommand("cpack -G DEB -B " + Tmux::quote(out.path.string()), kBuild);
  ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
  fs::path deb;
  for (const auto& e : fs::directory_iterator(out.path))
    if (e.path().extension() == ".deb") deb = e.path();
  ASSERT_FALSE(deb.empty()) << pack.out;

  auto depends = runCommand("dpkg-deb -f " + Tmux::quote(deb.string()) + " Depends");
  ASSERT_EQ(depends.status, 0) << depends.err;
  std::istringstream list(depends.out);
  int libraries = 0;
  bool font = false;
  for (std::string dep; std::getline(list, dep, ',');) {
    dep.erase(0, dep.find_first_not_of(' '));
    SCOPED_TRACE(dep);
    if (dep == "fonts-dejavu-core") {
      font = true;
      continue;
    }
    EXPECT_EQ(dep.rfind("lib", 0), 0u);
    EXPECT_EQ(dep.find("-dev"), std::string::npos);
    ++libraries;
  }
  EXPECT_GE(libraries, 3) << depends.out;  // at least the C and C++ run times and CUPS
  EXPECT_TRUE(font) << depends.out;
  auto contents = runCommand("dpkg-deb -c " + Tmux::quote(deb.string()));
  for (const char* f : {"./usr/bin/kivo1", "./usr/bin/kivodb", "./usr/share/kivo/KIVO1.HLP",
                        "./usr/share/kivo/data/MNAMES.csv", "./usr/share/man/man1/kivodb.1"})
    EXPECT_NE(contents.out.find(f), std::string::npos) << f;

  TempFolder root{"kivo-root"};
  fs::create_directories(root.path / "var/lib/dpkg/info");
  fs::create_directories(root.path / "var/lib/dpkg/updates");
  { std::ofstream(root.path / "var/lib/dpkg/status"); }
  // The scratch root's own package list is empty: its dependencies are the
  // machine's libraries, which the programs use from there.
  auto install = runCommand("dpkg --root=" + Tmux::quote(root.path.string()) +
                            " --force-depends --force-not-root --log=/dev/null -i " + Tmux::quote(deb.string()));
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  EXPECT_EQ(modeOf(root.path / "usr/bin/kivo1"), 0755);
  runsFromTheInstalledFiles(root.path / "usr");
}

}  // namespace
}  // namespace kivo::test
