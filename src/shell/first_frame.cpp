#include "shell/first_frame.hpp"

#include <algorithm>
#include <cmath>

namespace brevalon::shell {

FirstFrameLayout layout_first_frame(const FirstFrame& f, double width, double height, const TextBox& wordmark,
                                    const TextBox& text) {
  // The row is as tall as its taller item; both are centred in it.
  const double row_height = std::max(f.logo_size, wordmark.height);
  // The text line's box grows to its minimum height; the text sits at its top.
  const double text_height = std::max(f.text_min_height, text.height);
  const double column = row_height + f.row_gap + f.ring_size + f.text_gap + text_height;
  const double top = (height - column) / 2;

  FirstFrameLayout l;
  const double row_width = f.logo_size + f.logo_gap + wordmark.width;
  const double row_left = (width - row_width) / 2;
  // Images and boxes land on whole pixels, as the page's are painted.
  l.logo_x = std::round(row_left);
  l.logo_y = std::round(top + (row_height - f.logo_size) / 2);
  l.wordmark_x = row_left + f.logo_size + f.logo_gap;
  l.wordmark_baseline = std::round(top + (row_height - wordmark.height) / 2 + wordmark.ascent);

  const double ring_top = top + row_height + f.row_gap;
  l.ring_cx = width / 2;
  l.ring_cy = std::round(ring_top) + f.ring_size / 2;
  l.ring_radius = (f.ring_size - f.ring_width) / 2;

  const double text_top = ring_top + f.ring_size + f.text_gap;
  l.text_x = (width - text.width) / 2;
  l.text_baseline = std::round(text_top + text.ascent);
  return l;
}

}  // namespace brevalon::shell
