// The configuration's colours (0xRRGGBB) for the toolkit.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

namespace brevalon::shell {

inline GdkRGBA rgba_of(std::uint32_t rgb) {
  return GdkRGBA{((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, 1.0};
}

// The colour the X server fills a window with from the moment it maps, and
// after it is uncovered, until the toolkit draws: what shows first without a
// compositor.
inline void set_server_background(GdkWindow* window, std::uint32_t rgb) {
  const GdkRGBA colour = rgba_of(rgb);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_rgba(window, &colour);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace brevalon::shell
