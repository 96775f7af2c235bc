#include "shell/first_frame.hpp"

#include <gtest/gtest.h>

namespace {

using brevalon::shell::FirstFrame;
using brevalon::shell::layout_first_frame;
using brevalon::shell::TextBox;

// The waiting screen's sizes (CSS pixels).
FirstFrame screen() {
  FirstFrame f;
  f.logo_size = 56;
  f.logo_gap = 12;
  f.row_gap = 24;
  f.ring_size = 40;
  f.ring_width = 2;
  f.text_gap = 20;
  f.text_min_height = 20;
  return f;
}

TEST(FirstFrameLayout, ColumnCentredAsTheFlexColumnOfThePage) {
  struct Case {
    const char* what;
    double width, height;
    TextBox wordmark, text;
    double logo_x, logo_y, wordmark_x, wordmark_baseline, ring_cy, text_x, text_baseline;
  };
  const Case cases[] = {
      // 56 + 24 + 40 + 20 + 20 (the text line's minimum height) = 160 tall, from y 80
      {"splash window", 400, 320, {145, 35, 28}, {178, 17, 13}, 94, 80, 161.5, 119, 180, 111, 233},
      // a line taller than its minimum pushes the column up by half the excess
      {"tall text line", 400, 320, {145, 35, 28}, {178, 24, 18}, 94, 78, 161.5, 117, 178, 111, 236},
      // a wordmark taller than the logo makes the row taller; the logo sits in its middle
      {"tall wordmark", 400, 320, {100, 70, 55}, {178, 17, 13}, 116, 80, 184, 128, 187, 111, 240},
  };
  for (const Case& c : cases) {
    const auto l = layout_first_frame(screen(), c.width, c.height, c.wordmark, c.text);
    EXPECT_DOUBLE_EQ(l.logo_x, c.logo_x) << c.what;
    EXPECT_DOUBLE_EQ(l.logo_y, c.logo_y) << c.what;
    EXPECT_DOUBLE_EQ(l.wordmark_x, c.wordmark_x) << c.what;
    EXPECT_DOUBLE_EQ(l.wordmark_baseline, c.wordmark_baseline) << c.what;
    EXPECT_DOUBLE_EQ(l.ring_cx, c.width / 2) << c.what;
    EXPECT_DOUBLE_EQ(l.ring_cy, c.ring_cy) << c.what;
    EXPECT_DOUBLE_EQ(l.ring_radius, 19) << c.what;
    EXPECT_DOUBLE_EQ(l.text_x, c.text_x) << c.what;
    EXPECT_DOUBLE_EQ(l.text_baseline, c.text_baseline) << c.what;
  }
}

}  // namespace
