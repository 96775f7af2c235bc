// Where the parts of a native first frame go: the page's CSS layout of its
// waiting screen (a flex column centred in the window) worked out for the
// text extents the toolkit measured.
#pragma once

#include "shell/config.hpp"

namespace brevalon::shell {

struct TextBox {
  double width = 0;   // advance of the whole line
  double height = 0;  // line height ("normal": ascent + descent)
  double ascent = 0;
};

struct FirstFrameLayout {
  double logo_x = 0, logo_y = 0;          // top left, size FirstFrame::logo_size
  double wordmark_x = 0, wordmark_baseline = 0;
  double ring_cx = 0, ring_cy = 0, ring_radius = 0;  // radius to the middle of the stroke
  double text_x = 0, text_baseline = 0;
};

FirstFrameLayout layout_first_frame(const FirstFrame& frame, double width, double height, const TextBox& wordmark,
                                    const TextBox& text);

}  // namespace brevalon::shell
