// Checks of the frames and separators drawn on a screen, by style instead of
// by CP437 character numbers.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/screen/screen.h"

namespace kivo::test {

// The CP437 characters of one frame style.
struct FrameChars {
  uint8_t topLeft, topRight, bottomLeft, bottomRight, across, down;
  uint8_t joinLeft, joinRight;  // where a separator meets the sides
};

inline FrameChars frameChars(Frame style) {
  switch (style) {
    case Frame::Double: return {201, 187, 200, 188, 205, 186, 199, 182};
    case Frame::Single: return {218, 191, 192, 217, 196, 179, 195, 180};
    case Frame::Block: break;
  }
  return {219, 219, 219, 219, 219, 219, 219, 219};
}

namespace detail {
inline ::testing::AssertionResult cellIs(const Screen& s, int row, int col, uint8_t want, const char* what) {
  const uint8_t got = s.at(row, col).ch;
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << " at row " << row << ", column " << col << " is "
                                       << int(got) << ", not " << int(want) << "\n" << s.dump();
}
}  // namespace detail

// Whether the rectangle of `rows` x `cols` at (row, col) has a whole frame of
// the style: its four corners, top and bottom lines and sides (where both
// sides of a row hold a separator's joins, that row's sides pass).  With
// `cornersOnly`, only the corners (for frames with a title on a line).
inline ::testing::AssertionResult framed(const Screen& s, int row, int col, int rows, int cols, Frame style,
                                         bool cornersOnly = false) {
  const FrameChars f = frameChars(style);
  const int bottom = row + rows - 1, right = col + cols - 1;
  for (auto r : {detail::cellIs(s, row, col, f.topLeft, "top left corner"),
                 detail::cellIs(s, row, right, f.topRight, "top right corner"),
                 detail::cellIs(s, bottom, col, f.bottomLeft, "bottom left corner"),
                 detail::cellIs(s, bottom, right, f.bottomRight, "bottom right corner")})
    if (!r) return r;
  if (cornersOnly) return ::testing::AssertionSuccess();
  for (int c = col + 1; c < right; ++c) {
    if (auto r = detail::cellIs(s, row, c, f.across, "top line"); !r) return r;
    if (auto r = detail::cellIs(s, bottom, c, f.across, "bottom line"); !r) return r;
  }
  for (int r0 = row + 1; r0 < bottom; ++r0) {
    // A separator's joins stand in the sides at its row.
    if (s.at(r0, col).ch == f.joinLeft && s.at(r0, right).ch == f.joinRight) continue;
    if (auto r = detail::cellIs(s, r0, col, f.down, "left side"); !r) return r;
    if (auto r = detail::cellIs(s, r0, right, f.down, "right side"); !r) return r;
  }
  return ::testing::AssertionSuccess();
}

// Whether row `row` holds a separator across a frame of the style that spans
// columns col .. col + cols - 1: the joins at both sides, a single line between.
inline ::testing::AssertionResult separated(const Screen& s, int row, int col, int cols, Frame style) {
  const FrameChars f = frameChars(style);
  const uint8_t line = style == Frame::Block ? 219 : 196;
  const int right = col + cols - 1;
  if (auto r = detail::cellIs(s, row, col, f.joinLeft, "separator's left join"); !r) return r;
  if (auto r = detail::cellIs(s, row, right, f.joinRight, "separator's right join"); !r) return r;
  for (int c = col + 1; c < right; ++c)
    if (auto r = detail::cellIs(s, row, c, line, "separator"); !r) return r;
  return ::testing::AssertionSuccess();
}

}  // namespace kivo::test
