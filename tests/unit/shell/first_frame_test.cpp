#include "shell/first_frame.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <tuple>
#include <utility>

namespace {

using brevalon::shell::FirstFrame;
using brevalon::shell::layout_first_frame;
using brevalon::shell::TextBox;
namespace shell = brevalon::shell;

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

// The page's report of its spinner box, and where the native ring goes and
// what a frame of it repaints.
TEST(NativeSpinner, FollowsTheBoxThePageReports) {
  struct Case {
    const char* text;
    bool taken;
    double cx, cy, radius;
    shell::PixelRect damage;
  };
  const Case cases[] = {
      // the splash at rest: the box at 180,160 in the 400 x 320 window
      {"[180,160,40,40]", true, 200, 180, 19, {179, 159, 42, 42}},
      // a column centred over an odd height: the box's top lands on a whole pixel, as painted
      {"[180, 151.5, 40, 40]", true, 200, 172, 19, {179, 151, 42, 42}},
      {"[179.75,160.25,40,40]", true, 200, 180, 19, {179, 159, 42, 42}},
      // a hidden spinner: nothing to draw, nothing outside its point repainted
      {"[0,0,0,0]", true, 0, 0, 0, {0, 0, 0, 0}},
      {"[180,160,40]", false, 0, 0, 0, {}},
      {"[180,160,40,40,1]", false, 0, 0, 0, {}},
      {"{\"x\":180,\"y\":160,\"width\":40,\"height\":40}", false, 0, 0, 0, {}},
      {"[180,null,40,40]", false, 0, 0, 0, {}},
      {"[\"180\",160,40,40]", false, 0, 0, 0, {}},
      {"[180,160,-40,40]", false, 0, 0, 0, {}},
      {"[1e300,160,40,40]", false, 0, 0, 0, {}},
      {"[180,160,40,40", false, 0, 0, 0, {}},
      {"", false, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    const auto box = shell::parse_spinner_box(c.text);
    ASSERT_EQ(box.has_value(), c.taken) << c.text;
    if (!box) continue;
    const shell::Ring ring = shell::ring_in_box(*box, 2);
    EXPECT_DOUBLE_EQ(ring.cx, c.cx) << c.text;
    EXPECT_DOUBLE_EQ(ring.cy, c.cy) << c.text;
    EXPECT_DOUBLE_EQ(ring.radius, c.radius) << c.text;
    const shell::PixelRect d = shell::ring_damage(ring, 2);
    EXPECT_EQ(std::tie(d.x, d.y, d.width, d.height), std::tie(c.damage.x, c.damage.y, c.damage.width, c.damage.height))
        << c.text;
  }
}

TEST(NativeSpinner, TurnsOnceASecondInStepsOfTwoDegrees) {
  const std::pair<std::int64_t, int> cases[] = {
      {0, 0},         {2'700, 0},                                       // nearer the rest than the first step
      {2'800, 1},     {250'000, 45},  {16'667, 3},                      // a frame at 60 Hz
      {998'000, 0},                                                     // the last half step rounds to a full turn
      {997'000, 179}, {1'000'000, 0}, {61'750'000, 135}, {-16'000, 0},  // a frame clock behind the first frame's time
  };
  for (const auto& [us, step] : cases) EXPECT_EQ(shell::spinner_step(us), step) << us;
  EXPECT_NEAR(shell::spinner_step_angle(45), std::numbers::pi / 2, 1e-12);
}

}  // namespace
