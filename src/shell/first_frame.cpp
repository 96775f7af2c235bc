#include "shell/first_frame.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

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

std::optional<SpinnerBox> parse_spinner_box(std::string_view text) {
  const auto v = nlohmann::json::parse(text, nullptr, false);
  if (!v.is_array() || v.size() != 4) return std::nullopt;
  double n[4];
  for (int i = 0; i < 4; ++i) {
    if (!v[i].is_number()) return std::nullopt;
    n[i] = v[i].get<double>();
    // Far beyond any window: a page that reports such a box is not to be followed.
    if (!std::isfinite(n[i]) || std::abs(n[i]) > 1e6) return std::nullopt;
  }
  if (n[2] < 0 || n[3] < 0) return std::nullopt;
  return SpinnerBox{n[0], n[1], n[2], n[3]};
}

Ring ring_in_box(const SpinnerBox& box, double stroke_width) {
  return Ring{std::round(box.x) + box.width / 2, std::round(box.y) + box.height / 2,
              std::max(0.0, (std::min(box.width, box.height) - stroke_width) / 2)};
}

int spinner_step(std::int64_t elapsed_us) {
  if (elapsed_us <= 0) return 0;
  const std::int64_t step_us = 1'000'000 / kSpinnerSteps;
  return static_cast<int>((elapsed_us % 1'000'000 + step_us / 2) / step_us % kSpinnerSteps);
}

double spinner_step_angle(int step) { return 2 * std::numbers::pi * step / kSpinnerSteps; }

PixelRect ring_damage(const Ring& ring, double stroke_width) {
  if (ring.radius <= 0) return {};
  // One pixel beyond the stroke's outer edge for its antialiasing.
  const double reach = ring.radius + stroke_width / 2 + 1;
  const int left = static_cast<int>(std::floor(ring.cx - reach));
  const int top = static_cast<int>(std::floor(ring.cy - reach));
  const int right = static_cast<int>(std::ceil(ring.cx + reach));
  const int bottom = static_cast<int>(std::ceil(ring.cy + reach));
  return PixelRect{left, top, right - left, bottom - top};
}

}  // namespace brevalon::shell
