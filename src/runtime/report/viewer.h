// A scrolling viewer of a text file inside a rectangle of the screen.
//
// The file is read once (load); a line ends at LF; CR returns to the line's
// first column, so later characters overprint earlier ones as on paper; FF
// starts a new page and is shown as a page-break line ("Page n" in a rule
// across the area).  Lines wider than the area scroll sideways.
//
// Keys: Up, Down (a line), PgUp, PgDn (a screenful), Home and Ctrl-PgUp
// (the top, first column), End and Ctrl-PgDn (the bottom), Left, Right (a
// column), Ctrl-Left, Ctrl-Right (the first column, the widest line's end),
// F1 (the help topic given to run), Esc or Ctrl-Esc (leave).
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/screen/screen.h"

namespace kivo {
class Runtime;
}

namespace kivo::report {

class TextViewer {
 public:
  TextViewer() = default;
  ~TextViewer();
  TextViewer(const TextViewer&) = delete;
  TextViewer& operator=(const TextViewer&) = delete;

  // Reads the file; false with ERROR() set when it cannot be read.
  bool load(const std::filesystem::path& file);
  void setArea(int top, int left, int rows, int cols, uint8_t attr);

  // Draws the visible part on the screen.
  void draw(Screen& s) const;
  // Handles one key; false when it leaves the viewer.
  bool key(int k);
  // Shows the file and handles keys until Esc (or Ctrl-Esc).
  void run(Runtime& rt, const std::string& helpTopic);

  size_t lineCount() const { return lines_.size(); }
  size_t topLine() const { return top_; }
  size_t leftColumn() const { return left_; }
  size_t widestLine() const { return widest_; }
  // The text of a line as shown from its first column (tests, page rules).
  std::string lineText(size_t n) const;

 private:
  static constexpr uint64_t kBreak = uint64_t(1) << 63;
  size_t maxTop() const;
  const char* data_ = nullptr;
  size_t size_ = 0;
  // Start offset of each line; a page-break line has kBreak set and holds
  // the number of the page that follows it.
  std::vector<uint64_t> lines_;
  size_t widest_ = 0;
  size_t top_ = 0, left_ = 0;
  int row_ = 1, col_ = 1, rows_ = 1, cols_ = 1;
  uint8_t attr_ = 0x07;
};

}  // namespace kivo::report
