/*
 * Maps a text file into memory and shows part of it in a rectangle of the screen. load scans the
 * bytes once and keeps one 64-bit entry per line; lineText builds a line's text from the mapped
 * bytes each time draw asks for it. setArea gives the rectangle, whose size sets the limits within
 * which key moves the top line and left column. run joins these in a loop of drawing, waiting for
 * a key and acting on it, until key returns false.
 */
#include "runtime/report/viewer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "runtime/report/report.h"
#include "runtime/services/runtime.h"

namespace kivo::report {

// The mapping must last as long as the viewer, because lineText reads from it. An empty file has
// none.
TextViewer::~TextViewer() {
  if (data_ && size_) ::munmap(const_cast<char*>(data_), size_);
}

bool TextViewer::load(const std::filesystem::path& file) {
  clearError();
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) setError(kFileNotFound);
    else setError(kReadFailed, std::string("CANNOT READ FILE: ") + std::strerror(errno));
    return false;
  }
  struct stat st{};
  // A folder can be opened read-only without an error, so the file type is checked here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    setError(kReadFailed, "CANNOT READ FILE: NOT A TEXT FILE");
    return false;
  }
  size_ = size_t(st.st_size);
  // mmap refuses a length of 0, so an empty file skips it and ends up with no lines.
  if (size_ > 0) {
    void* m = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (m == MAP_FAILED) {
      ::close(fd);
      size_ = 0;
      setError(kReadFailed, std::string("CANNOT READ FILE: ") + std::strerror(errno));
      return false;
    }
    data_ = static_cast<const char*>(m);
    ::madvise(m, size_, MADV_SEQUENTIAL);
  }
  ::close(fd);

  // Index the lines.  A stretch before a form feed that prints nothing (the
  // carriage returns that end a page) is no line of its own.
  lines_.clear();
  uint64_t start = 0, page = 1;
  size_t run = 0;
  bool prints = false;
  // For "A\fB\n" the entries are 0, the break for page 2, and 2, the offset of B.
  for (size_t i = 0; i < size_; ++i) {
    const char c = data_[i];
    if (c == '\n') {
      lines_.push_back(start);
      start = i + 1;
      run = 0;
      prints = false;
    } else if (c == '\f') {
      if (prints) lines_.push_back(start);
      lines_.push_back(kBreak | ++page);
      start = i + 1;
      run = 0;
      prints = false;
    } else if (c == '\r') {
      // Overprinting starts again at the first column, so "abc\rde" counts as 3 wide, not 5.
      run = 0;
    } else {
      prints = true;
      if (++run > widest_) widest_ = run;
    }
  }
  // A last line without LF is kept only if it has something to print.
  if (prints) lines_.push_back(start);
  // A report ends with its last page's form feed: no rule after the end.
  if (!lines_.empty() && (lines_.back() & kBreak)) lines_.pop_back();
  top_ = left_ = 0;
  return true;
}

void TextViewer::setArea(int top, int left, int rows, int cols, uint8_t attr) {
  row_ = top;
  col_ = left;
  // At least 1, so that the casts to size_t in maxTop and key never meet a negative number.
  rows_ = std::max(1, rows);
  cols_ = std::max(1, cols);
  attr_ = attr;
}

// Replays the bytes as a printer would: "abc\rX" gives "Xbc".
std::string TextViewer::lineText(size_t n) const {
  if (n >= lines_.size()) return {};
  const uint64_t e = lines_[n];
  if (e & kBreak) return "Page " + std::to_string(e & ~kBreak);
  std::string out;
  size_t col = 0;
  for (size_t i = size_t(e); i < size_; ++i) {
    const char c = data_[i];
    if (c == '\n' || c == '\f') break;
    if (c == '\r') {
      col = 0;
      continue;
    }
    if (out.size() <= col) out.resize(col + 1, ' ');
    out[col++] = (static_cast<unsigned char>(c) == 255) ? ' ' : c;
  }
  return out;
}

// The last line that may stand at the top: 30 lines in 20 rows give 10, and a file that fits gives
// 0.
size_t TextViewer::maxTop() const {
  return lines_.size() > size_t(rows_) ? lines_.size() - size_t(rows_) : 0;
}

void TextViewer::draw(Screen& s) const {
  s.blank(row_, col_, rows_, cols_, attr_);
  for (int r = 0; r < rows_; ++r) {
    const size_t n = top_ + size_t(r);
    if (n >= lines_.size()) break;
    std::string text;
    if (lines_[n] & kBreak) {
      const std::string label = " " + lineText(n) + " ";
      // In 20 columns the 8 characters of " Page 2 " start at offset 6; a label that does not fit
      // leaves a plain rule.
      text.assign(size_t(cols_), '\xC4');
      if (label.size() < size_t(cols_)) text.replace((size_t(cols_) - label.size()) / 2, label.size(), label);
    } else {
      const std::string l = lineText(n);
      // substr throws when its start is past the end, so a line that ends left of the view stays
      // empty.
      if (left_ < l.size()) text = l.substr(left_, size_t(cols_));
    }
    s.show(row_ + r, col_, text, attr_);
  }
}

bool TextViewer::key(int k) {
  const size_t page = size_t(rows_);
  const size_t maxLeft = widest_ > size_t(cols_) ? widest_ - size_t(cols_) : 0;
  switch (k) {
    case key::Esc:
    case key::CtrlEsc: return false;
    case key::Up: if (top_ > 0) --top_; break;
    case key::Down: if (top_ < maxTop()) ++top_; break;
    // Compared before subtracting, because the unsigned top_ would wrap below 0.
    case key::PgUp: top_ = top_ > page ? top_ - page : 0; break;
    case key::PgDn: top_ = std::min(maxTop(), top_ + page); break;
    case key::Home:
    case key::CtrlPgUp: top_ = 0; left_ = 0; break;
    case key::End:
    case key::CtrlPgDn: top_ = maxTop(); break;
    case key::Left: if (left_ > 0) --left_; break;
    case key::Right: if (left_ < maxLeft) ++left_; break;
    case key::CtrlLeft: left_ = 0; break;
    case key::CtrlRight: left_ = maxLeft; break;
    default: break;
  }
  return true;
}

void TextViewer::run(Runtime& rt, const std::string& helpTopic) {
  for (;;) {
    draw(rt.screen());
    rt.screen().hideCursor();
    const int k = rt.readKey();
    // The help keys are taken before key sees them; the loop then draws the text again.
    if (k == key::F(1) || k == key::ShiftF(1)) {
      rt.showHelp({helpTopic});
      continue;
    }
    if (!key(k)) return;
  }
}

}  // namespace kivo::report
