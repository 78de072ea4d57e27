// The layers of the source tree, kept by a test: the run time knows nothing
// of what is built on it, the shared screens and records nothing of the
// programs, and no screen talks to the terminal back ends (only a program's
// main opens the terminal).  Nor does a screen reach past its windows to the
// run time's screen or terminal (terminal(), screen()): it draws in its
// windows, tells through ui::notice and shows work going on through
// ui::Progress; only the editor module draws on the screen itself.  The
// rules are checked on every #include and every line of src/, and the
// checker itself on cases that break each rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace kivo::test {
namespace {

namespace fs = std::filesystem;

struct Include {
  std::string file;    // the including file, relative to src/ ("shared/ui/form.cpp")
  std::string target;  // what it includes, relative to src/ ("runtime/accept/window.h")
  int line;
};

bool under(const std::string& path, const std::string& dir) { return path.rfind(dir + "/", 0) == 0; }

// Why the include breaks the layering; empty when it does not.
std::string broken(const Include& i) {
  if (under(i.file, "runtime")) {
    for (const char* upper : {"shared", "main", "library", "editor"})
      if (under(i.target, upper)) return "the run time includes " + std::string(upper) + "/";
  }
  if (under(i.file, "shared")) {
    for (const char* program : {"main", "library", "editor"})
      if (under(i.target, program)) return "shared code includes the program code of " + std::string(program) + "/";
  }
  const bool screen = under(i.file, "shared") || under(i.file, "main") || under(i.file, "library") ||
                      under(i.file, "editor");
  const bool programMain = i.file == "main/main.cpp" || i.file == "library/main.cpp";
  if (screen && !programMain && under(i.target, "runtime/term"))
    return "a screen includes the terminal back end " + i.target;
  return {};
}

// Why a line of code of a file (relative to src/) reaches past the windows
// to the screen or the terminal; empty when it does not.  Comments and
// strings are not code.
std::string reachesPast(const std::string& file, std::string line) {
  const bool screenCode = under(file, "main") || under(file, "library") || under(file, "shared");
  if (!screenCode) return {};
  static const std::regex kString(R"re("([^"\\]|\\.)*")re");
  line = std::regex_replace(line, kString, "\"\"");
  if (const size_t c = line.find("//"); c != std::string::npos) line.erase(c);
  static const std::regex kCall(R"re(\b(terminal|screen)\s*\(\s*\))re");
  std::smatch m;
  if (std::regex_search(line, m, kCall)) return "a screen calls " + m[1].str() + "()";
  return {};
}

// Every #include "..." below src/, with the target made relative to src/
// (an include found beside the including file is taken from there).
std::vector<Include> includesOf(const fs::path& src) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<Include> out;
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    const auto ext = e.path().extension();
    if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    const std::string file = fs::relative(e.path(), src).generic_string();
    std::ifstream in(e.path());
    std::string text;
    for (int n = 1; std::getline(in, text); ++n) {
      std::smatch m;
      if (!std::regex_search(text, m, kInclude)) continue;
      fs::path target = m[1].str();
      if (fs::exists(e.path().parent_path() / target))
        target = fs::relative(fs::weakly_canonical(e.path().parent_path() / target), fs::weakly_canonical(src));
      out.push_back({file, target.generic_string(), n});
    }
  }
  return out;
}

TEST(Layering, EachRuleIsCaught) {
  struct Case { Include include; bool breaks; } cases[] = {
      {{"runtime/store/store.cpp", "runtime/base/error.h", 1}, false},
      {{"runtime/accept/window.cpp", "shared/ui/form.h", 1}, true},
      {{"runtime/services/help.cpp", "main/kivo1.h", 1}, true},
      {{"runtime/report/report.cpp", "library/kivol.h", 1}, true},
      {{"runtime/screen/screen.h", "editor/editor.h", 1}, true},
      {{"runtime/services/runtime.h", "runtime/term/terminal.h", 1}, false},
      {{"shared/ui/table.cpp", "runtime/accept/window.h", 1}, false},
      {{"shared/ui/table.cpp", "shared/data/records.h", 1}, false},
      {{"shared/ui/form.cpp", "main/kivo1.h", 1}, true},
      {{"shared/data/records.h", "library/kivol.h", 1}, true},
      {{"shared/ui/menu.cpp", "editor/editparms.h", 1}, true},
      {{"shared/ui/menu.cpp", "runtime/term/tty.h", 1}, true},
      {{"main/shell/kivom.cpp", "runtime/term/headless.h", 1}, true},
      {{"library/kivol.cpp", "runtime/term/keydecode.h", 1}, true},
      {{"editor/editor.cpp", "runtime/term/tty.h", 1}, true},
      {{"main/members/memberrow.cpp", "shared/ui/table.h", 1}, false},
      {{"library/edit_memo.cpp", "editor/editor.h", 1}, false},
      {{"main/main.cpp", "runtime/term/tty.h", 1}, false},     // a program opens its terminal
      {{"library/main.cpp", "runtime/term/tty.h", 1}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(!broken(c.include).empty(), c.breaks) << c.include.file << " -> " << c.include.target;
}

TEST(Layering, ScreensDrawInTheirWindowsOnly) {
  struct Case { const char* file; const char* line; bool breaks; } cases[] = {
      {"main/letters/tagging.cpp", "  double shown = rt.terminal().now();", true},
      {"main/letters/route.cpp", "  const uint8_t attr = rt.screen().attrAt(top, left);", true},
      {"library/kivol.cpp", "    rt.screen ( ).setHue(w.attrAt(5, 8));", true},
      {"shared/ui/form.cpp", "  Screen& s = w_.screen();", true},
      {"library/edit_memo.h", "  Screen& screen() override { return rt_.screen(); }", true},
      {"main/members/lists.cpp", "  w.show(2, 3, text);", false},
      {"main/members/lists.cpp", "  // never rt.screen(): the window draws", false},
      {"main/members/lists.cpp", "  w.show(2, 3, \"screen() and terminal()\");", false},
      {"main/members/lists.cpp", "  w.offscreen();", false},
      {"editor/editor.cpp", "    : screen_(host.screen()) {}", false},      // the editor draws itself
      {"editor/runtimehost.h", "  Screen& screen() override { return rt_.screen(); }", false},
      {"runtime/accept/window.cpp", "  screen().show(row_, col_, t, a);", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(!reachesPast(c.file, c.line).empty(), c.breaks) << c.file << ": " << c.line;
}

TEST(Layering, IncludesAreReadFromTheSourceTree) {
  const auto all = includesOf(fs::path(KIVO_SOURCE_DIR) / "src");
  // The tree is read, not skipped: a few includes every build has.
  auto has = [&](const std::string& file, const std::string& target) {
    for (const auto& i : all)
      if (i.file == file && i.target == target) return true;
    return false;
  };
  EXPECT_TRUE(has("shared/ui/form.cpp", "shared/ui/form.h"));
  EXPECT_TRUE(has("main/main.cpp", "runtime/term/tty.h"));
  EXPECT_GT(all.size(), 100u);
}

TEST(Layering, SourceTreeKeepsItsLayers) {
  for (const auto& i : includesOf(fs::path(KIVO_SOURCE_DIR) / "src")) {
    const std::string why = broken(i);
    EXPECT_TRUE(why.empty()) << "src/" << i.file << ":" << i.line << ": " << why;
  }
}

TEST(Layering, SourceTreeScreensDrawInTheirWindowsOnly) {
  const fs::path src = fs::path(KIVO_SOURCE_DIR) / "src";
  int screenFiles = 0;
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    const auto ext = e.path().extension();
    if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    const std::string file = fs::relative(e.path(), src).generic_string();
    if (!reachesPast(file, "rt.screen();").empty()) ++screenFiles;
    std::ifstream in(e.path());
    std::string text;
    for (int n = 1; std::getline(in, text); ++n) {
      const std::string why = reachesPast(file, text);
      EXPECT_TRUE(why.empty()) << "src/" << file << ":" << n << ": " << why;
    }
  }
  EXPECT_GT(screenFiles, 50);  // the screens were read, not skipped
}

}  // namespace
}  // namespace kivo::test
