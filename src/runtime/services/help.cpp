/*
 * Finds the help file, splits it into topics and shows one of them in a window. showHelp searches
 * for the file and parses it again on each call, so nothing is kept between calls. Text is turned
 * from UTF-8 into CP437 while parsing, so that afterwards one byte is one screen column and lines
 * can be cut and centred by length. When there is nothing to show, a notice says so and waits for
 * a key.
 */
#include "runtime/services/help.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "runtime/accept/window.h"
#include "runtime/base/cp437.h"
#include "runtime/base/keys.h"
#include "runtime/services/runtime.h"

namespace kivo {

namespace fs = std::filesystem;

namespace {

// Applied both when a topic is stored and when it is looked up, so the case of a name does not
// matter.
std::string upperAscii(std::string s) {
  for (char& c : s) c = char(cp437::upper(uint8_t(c)));
  return s;
}

// One line of UTF-8 as CP437 bytes; characters the code page lacks become '?'.
std::string lineToCp437(const std::string& utf8) {
  // The whole line is tried first; the loop below runs only when that fails, so that one character
  // does not cost the whole line.
  if (auto ok = cp437::fromUtf8(utf8)) return *ok;
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = uint8_t(utf8[i]);
    // The length comes from the lead byte: 0xE2 >> 4 is 14, so 3 bytes. A byte that leads nothing
    // counts as 1, which keeps the loop moving.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the line takes only the bytes that are left.
    if (i + len > utf8.size()) len = utf8.size() - i;
    auto one = cp437::fromUtf8(utf8.substr(i, len));
    out += one ? *one : std::string("?");
    i += len;
  }
  return out;
}

std::string trimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t')) s.pop_back();
  return s;
}

}  // namespace

// Lines go to the topic that cur points to, which changes at each "[NAME]" line.
HelpFile HelpFile::parse(const std::string& utf8) {
  HelpFile h;
  std::istringstream in(utf8);
  std::string line;
  std::vector<std::string>* cur = nullptr;
  while (std::getline(in, line)) {
    line = trimRight(line);
    // Skipped inside a topic too, so help text cannot have a line that starts with "#".
    if (!line.empty() && line[0] == '#') continue;
    // The name needs at least one character: "[]" is ordinary text.
    if (line.size() >= 3 && line.front() == '[' && line.back() == ']') {
      std::string name = upperAscii(line.substr(1, line.size() - 2));
      cur = &h.topics_[name];
      // When a name comes twice, the later text replaces the earlier.
      cur->clear();
      continue;
    }
    if (!cur) continue;  // text before the first topic
    std::string l;
    for (char c : line) {
      // Fills up to the next multiple of 8: after "ab" it adds 6 blanks, after 8 characters a full
      // 8.
      if (c == '\t') l += std::string(8 - l.size() % 8, ' ');
      else l += c;
    }
    cur->push_back(lineToCp437(l));
  }
  // Blank lines at both ends of a topic are dropped; those between its paragraphs stay.
  for (auto& [name, lines] : h.topics_) {
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  }
  return h;
}

std::optional<HelpFile> HelpFile::load(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return parse(ss.str());
}

// The pointer leads into this HelpFile, so it must not be used after the file object is gone.
const std::vector<std::string>* HelpFile::topic(const std::string& name) const {
  auto it = topics_.find(upperAscii(name));
  return it == topics_.end() ? nullptr : &it->second;
}

// On Linux this link names the running executable, so the result does not depend on the current
// directory.
fs::path programDirectory() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Unknown: no folder at all, rather than the current (data) folder.
  if (ec) return {};
  return exe.parent_path();
}

// The order is the search order: the current directory, the program's folder, then share/kivo
// beside that folder. A program in /usr/bin gets /usr/share/kivo as the last. An absolute name has
// only itself.
std::vector<fs::path> placesFor(const std::string& name) {
  std::vector<fs::path> places;
  if (name.empty()) return places;
  const fs::path p(name);
  std::error_code ec;
  places.push_back(p.is_absolute() ? p : fs::absolute(p, ec).lexically_normal());
  if (p.is_absolute()) return places;
  const fs::path dir = programDirectory();
  if (dir.empty()) return places;
  places.push_back((dir / p).lexically_normal());
  places.push_back((dir / ".." / "share" / "kivo" / p).lexically_normal());
  return places;
}

std::optional<fs::path> findBesideProgram(const std::string& name) {
  std::error_code ec;
  // The first regular file wins; a folder of that name, or a path that cannot be examined, is
  // passed over.
  for (const fs::path& p : placesFor(name))
    if (fs::is_regular_file(p, ec)) return p;
  return std::nullopt;
}

namespace {

// A notice of one or more centred lines until a key is pressed.
void notice(Runtime& rt, const std::vector<std::string>& lines) {
  constexpr int kMaxText = Screen::kCols - 6;
  size_t width = 0;
  for (const auto& l : lines) width = std::max(width, std::min(l.size(), size_t(kMaxText)));
  // One line of 50 characters gives a window of 56 columns and 5 rows, placed at row 11, column
  // 13.
  const int cols = std::max(41, int(width) + 6), rows = int(lines.size()) + 4;
  Window w(rt, (Screen::kRows - rows) / 2 + 1, (Screen::kCols - cols) / 2 + 1, rows, cols, 0x4F);
  for (size_t i = 0; i < lines.size(); ++i) {
    // A line too long keeps its end (a path's file name) after "...".
    std::string l = lines[i];
    // The dots and the last 71 characters together make the 74 that fit.
    if (l.size() > size_t(kMaxText)) l = "..." + l.substr(l.size() - size_t(kMaxText - 3));
    w.show(3 + int(i), 1 + (cols - int(l.size())) / 2, l);
  }
  w.screen().hideCursor();
  rt.readKeyQuiet();
}

void notice(Runtime& rt, const std::string& text) { notice(rt, std::vector<std::string>{text}); }

void viewer(Runtime& rt, const std::string& title, const std::vector<std::string>& lines) {
  const int rows = 20, cols = kHelpTextWidth + 4;
  Window w(rt, 3, 5, rows, cols, 0x3F);
  std::string head = " Help: " + title + " ";
  w.show(1, 1 + (cols - int(head.size())) / 2, head);
  std::string foot = " \x18\x19 PgUp PgDn Home End   Esc closes ";
  w.show(rows, 1 + (cols - int(foot.size())) / 2, foot);
  const int inner = rows - 2;
  // The highest first line: 30 lines in the 18 inner rows give 12, and a text that fits gives 0,
  // so it cannot scroll.
  const int last = std::max(0, int(lines.size()) - inner);
  int top = 0;
  w.screen().hideCursor();
  for (;;) {
    // Cleared on each turn, since a shorter line would leave the end of the one before it.
    w.blank(2, 2, inner, cols - 2);
    for (int i = 0; i < inner && top + i < int(lines.size()); ++i)
      w.show(2 + i, 3, lines[size_t(top + i)].substr(0, size_t(cols - 4)));
    int k = rt.readKeyQuiet();
    switch (k) {
      case key::Up: top = std::max(0, top - 1); break;
      case key::Down: top = std::min(last, top + 1); break;
      case key::PgUp: top = std::max(0, top - inner); break;
      case key::PgDn: top = std::min(last, top + inner); break;
      case key::Home: case key::CtrlHome: case key::CtrlPgUp: top = 0; break;
      case key::End: case key::CtrlEnd: case key::CtrlPgDn: top = last; break;
      case key::Esc: case key::CtrlEsc: case key::CtrlEnter: return;
      default: break;
    }
  }
}

}  // namespace

// Tries the topics in the order given and shows the first one the file has. DEFAULT is used only
// when no topic was named at all; a named topic that is missing gets a notice instead.
void Runtime::showHelp(const std::vector<std::string>& topics) {
  if (helpFile_.empty()) return notice(*this, "No help is available");
  auto path = findBesideProgram(helpFile_);
  std::optional<HelpFile> file;
  if (path) file = HelpFile::load(*path);
  if (!file) {
    // Where it was looked for, so that whoever installed the program can
    // put it there.
    std::vector<std::string> lines{"Help file cannot be found", "", "Looked for:"};
    for (const fs::path& p : placesFor(helpFile_)) lines.push_back(p.string());
    return notice(*this, lines);
  }
  bool named = false;
  for (const auto& t : topics) {
    // Empty names do not count as named, so a list of nothing else still leads to DEFAULT.
    if (t.empty()) continue;
    named = true;
    // lines points into file, which stays alive until the viewer returns.
    if (const auto* lines = file->topic(t)) return viewer(*this, t, *lines);
  }
  if (named) return notice(*this, "No help for this topic can be found");
  if (const auto* lines = file->topic("DEFAULT")) return viewer(*this, "DEFAULT", *lines);
  notice(*this, "No help is available");
}

}  // namespace kivo
