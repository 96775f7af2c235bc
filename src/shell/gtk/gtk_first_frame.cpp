#include "shell/gtk/gtk_first_frame.hpp"

#include "platform/glib_ptr.hpp"
#include "shell/first_frame.hpp"

#include <gtk/gtk.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace brevalon::shell {
namespace {

using Surface = glib::Owned<cairo_surface_t, cairo_surface_destroy>;
using Cairo = glib::Owned<cairo_t, cairo_destroy>;
using FontDescription = glib::Owned<PangoFontDescription, pango_font_description_free>;
using AttrList = glib::Owned<PangoAttrList, pango_attr_list_unref>;

struct FrameState {
  FirstFrame frame;
  Surface logo;  // made on the first draw, for the window's scale
  int logo_scale = 0;
};

void set_source(cairo_t* cr, std::uint32_t rgba) {
  cairo_set_source_rgba(cr, (rgba >> 24 & 0xff) / 255.0, (rgba >> 16 & 0xff) / 255.0, (rgba >> 8 & 0xff) / 255.0,
                        (rgba & 0xff) / 255.0);
}

// One line of text in the frame's font, laid out as GTK lays out its own.
glib::Object<PangoLayout> text_layout(GtkWidget* widget, const FirstFrame& f, const std::string& text, double size,
                                      int weight, double letter_spacing) {
  auto layout = glib::adopt(gtk_widget_create_pango_layout(widget, text.c_str()));
  FontDescription font(pango_font_description_from_string(f.font_family.c_str()));
  pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
  pango_font_description_set_weight(font.get(), static_cast<PangoWeight>(weight));
  pango_layout_set_font_description(layout.get(), font.get());
  if (letter_spacing != 0) {
    AttrList attrs(pango_attr_list_new());
    pango_attr_list_insert(attrs.get(),
                           pango_attr_letter_spacing_new(static_cast<int>(std::lround(letter_spacing * PANGO_SCALE))));
    pango_layout_set_attributes(layout.get(), attrs.get());
  }
  return layout;
}

TextBox measure(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return TextBox{static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE,
                 static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE};
}

// Draws a layout with its top left at (x, y), each run in its colour, as the
// web view draws text: glyph coverage raised, for light text on a dark ground
// comes out heavier there than cairo's linear coverage makes it.
void show_text(cairo_t* cr, PangoLayout* layout, const std::vector<FirstFrame::Run>& runs, double x, double y,
               const TextBox& box) {
  static const auto raised = [] {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(std::lround(255 * std::pow(i / 255.0, 0.65)));
    return t;
  }();
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
  const double left = std::floor(x) - 2, top = std::floor(y) - 2;
  const int w = static_cast<int>(std::ceil((box.width + 4) * sx)) + 2;
  const int h = static_cast<int>(std::ceil((box.height + 4) * sy)) + 2;
  int start = 0;
  for (const auto& run : runs) {
    const int end = start + static_cast<int>(run.text.size());
    // The run's glyph coverage, in a mask clipped to the run's part of the line.
    Surface mask(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
    cairo_surface_set_device_scale(mask.get(), sx, sy);
    {
      Cairo mc(cairo_create(mask.get()));
      PangoRectangle first, last;
      pango_layout_index_to_pos(layout, start, &first);
      pango_layout_index_to_pos(layout, end - 1, &last);
      const double run_left = x - left + static_cast<double>(first.x) / PANGO_SCALE;
      const double run_right = x - left + static_cast<double>(last.x + last.width) / PANGO_SCALE;
      cairo_rectangle(mc.get(), run_left, 0, run_right - run_left, h);
      cairo_clip(mc.get());
      cairo_move_to(mc.get(), x - left, y - top);
      pango_cairo_show_layout(mc.get(), layout);
    }
    cairo_surface_flush(mask.get());
    unsigned char* data = cairo_image_surface_get_data(mask.get());
    const int stride = cairo_image_surface_get_stride(mask.get());
    for (int r = 0; r < cairo_image_surface_get_height(mask.get()); ++r)
      for (int c = 0; c < cairo_image_surface_get_width(mask.get()); ++c) data[r * stride + c] = raised[data[r * stride + c]];
    cairo_surface_mark_dirty(mask.get());
    set_source(cr, run.rgba);
    cairo_mask_surface(cr, mask.get(), left, top);
    start = end;
  }
}

// The logo for the window's scale: the smallest image at least as large as
// needed, else the largest; premultiplied for cairo.
cairo_surface_t* logo_surface(FrameState& st, int scale) {
  if (st.logo_scale == scale) return st.logo.get();
  st.logo_scale = scale;
  st.logo.reset();
  const double want = st.frame.logo_size * scale;
  const Image* best = nullptr;
  for (const Image& img : st.frame.logo) {
    if (img.width <= 0 || img.rgba.size() != static_cast<std::size_t>(img.width) * img.height * 4) continue;
    const bool big_enough = img.width >= want;
    const bool best_big_enough = best && best->width >= want;
    if (!best || (big_enough && (!best_big_enough || img.width < best->width)) ||
        (!big_enough && !best_big_enough && img.width > best->width))
      best = &img;
  }
  if (!best) return nullptr;
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, best->width, best->height));
  unsigned char* data = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  for (int y = 0; y < best->height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < best->width; ++x) {
      const std::uint8_t* p = &best->rgba[(static_cast<std::size_t>(y) * best->width + x) * 4];
      const unsigned a = p[3];
      row[x] = a << 24 | (p[0] * a + 127) / 255 << 16 | (p[1] * a + 127) / 255 << 8 | (p[2] * a + 127) / 255;
    }
  }
  cairo_surface_mark_dirty(s.get());
  const double per_css_pixel = best->width / st.frame.logo_size;
  cairo_surface_set_device_scale(s.get(), per_css_pixel, per_css_pixel);
  st.logo = std::move(s);
  return st.logo.get();
}

gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto& st = *static_cast<FrameState*>(data);
  const FirstFrame& f = st.frame;

  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  set_source(cr, f.background << 8 | 0xff);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

  std::string wordmark_text;
  for (const auto& run : f.wordmark) wordmark_text += run.text;
  auto wordmark = text_layout(widget, f, wordmark_text, f.wordmark_size, f.wordmark_weight, f.wordmark_letter_spacing);
  auto text = text_layout(widget, f, f.text, f.text_size, PANGO_WEIGHT_NORMAL, 0);
  const TextBox wordmark_box = measure(wordmark.get());
  const TextBox text_box = measure(text.get());
  const FirstFrameLayout l = layout_first_frame(f, gtk_widget_get_allocated_width(widget),
                                                gtk_widget_get_allocated_height(widget), wordmark_box, text_box);

  if (cairo_surface_t* logo = logo_surface(st, gtk_widget_get_scale_factor(widget))) {
    cairo_set_source_surface(cr, logo, l.logo_x, l.logo_y);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
  }
  show_text(cr, wordmark.get(), f.wordmark, l.wordmark_x, l.wordmark_baseline - wordmark_box.ascent, wordmark_box);
  show_text(cr, text.get(), {{f.text, f.text_rgba}}, l.text_x, l.text_baseline - text_box.ascent, text_box);

  // The ring, then its top quarter between the diagonals, where a border drawn
  // on a circle meets its neighbours.
  cairo_new_path(cr);
  cairo_set_line_width(cr, f.ring_width);
  set_source(cr, f.ring_rgba);
  cairo_arc(cr, l.ring_cx, l.ring_cy, l.ring_radius, 0, 2 * M_PI);
  cairo_stroke(cr);
  set_source(cr, f.mark_rgba);
  cairo_arc(cr, l.ring_cx, l.ring_cy, l.ring_radius, -0.75 * M_PI, -0.25 * M_PI);
  cairo_stroke(cr);
  return TRUE;
}

}  // namespace

GtkWidget* create_first_frame_widget(const FirstFrame& frame) {
  GtkWidget* area = gtk_drawing_area_new();
  g_signal_connect_data(
      area, "draw", G_CALLBACK(on_draw), new FrameState{frame, nullptr, 0},
      [](gpointer p, GClosure*) { delete static_cast<FrameState*>(p); }, GConnectFlags{});
  return area;
}

}  // namespace brevalon::shell
