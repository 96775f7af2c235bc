// Where the parts of a native first frame go: the page's CSS layout of its
// waiting screen (a flex column centred in the window) worked out for the
// text extents the toolkit measured.
#pragma once

#include "shell/config.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace brevalon::shell {

struct TextBox {
  double width = 0;   // advance of the whole line
  double height = 0;  // line height ("normal": ascent + descent)
  double ascent = 0;
};

struct FirstFrameLayout {
  double logo_x = 0, logo_y = 0;  // top left, size FirstFrame::logo_size
  double wordmark_x = 0, wordmark_baseline = 0;
  double ring_cx = 0, ring_cy = 0, ring_radius = 0;  // radius to the middle of the stroke
  double text_x = 0, text_baseline = 0;
};

FirstFrameLayout layout_first_frame(const FirstFrame& frame, double width, double height, const TextBox& wordmark,
                                    const TextBox& text);

// The spinner the shell draws natively in place of the page's own: the page
// reports its spinner's box (CSS pixels from the view's top left) as the text
// "[x, y, width, height]" whenever its layout moves it.
struct SpinnerBox {
  double x = 0, y = 0, width = 0, height = 0;
};

// The box of such a report; nothing for any other text.
std::optional<SpinnerBox> parse_spinner_box(std::string_view text);

struct Ring {
  double cx = 0, cy = 0, radius = 0;  // radius to the middle of the stroke
};

// The ring as the page paints its box: the box's corner on a whole pixel. A
// box too small for the stroke has no ring (radius 0), which touches nothing.
Ring ring_in_box(const SpinnerBox& box, double stroke_width);

// The turn of the spinner `elapsed_us` after it started (one turn a second),
// in steps of 2 degrees (a third of a pixel on its ring; a frame at 60 Hz
// moves it three): 0 at its rest position, then clockwise.
constexpr int kSpinnerSteps = 180;
int spinner_step(std::int64_t elapsed_us);
double spinner_step_angle(int step);  // radians

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Whole pixels holding everything a ring's drawing touches, its antialiasing
// included: what one frame of it invalidates.
PixelRect ring_damage(const Ring& ring, double stroke_width);

}  // namespace brevalon::shell
