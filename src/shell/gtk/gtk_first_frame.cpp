#include "shell/gtk/gtk_first_frame.hpp"

#include "platform/glib_ptr.hpp"
#include "shell/first_frame.hpp"
#include "shell/gtk/gtk_colour.hpp"

#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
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
      for (int c = 0; c < cairo_image_surface_get_width(mask.get()); ++c)
        data[r * stride + c] = raised[data[r * stride + c]];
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
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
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

// The whole ring, then its top quarter between the diagonals, where a
// border drawn on a circle meets its neighbours; turned as the page turns it.
void stroke_ring(cairo_t* cr, const FirstFrame& f, double cx, double cy, double radius, double angle) {
  if (radius <= 0) return;
  cairo_new_path(cr);
  cairo_set_line_width(cr, f.ring_width);
  set_source(cr, f.ring_rgba);
  cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
  cairo_stroke(cr);
  set_source(cr, f.mark_rgba);
  cairo_arc(cr, cx, cy, radius, -0.75 * M_PI + angle, -0.25 * M_PI + angle);
  cairo_stroke(cr);
}

struct FrameText {
  glib::Object<PangoLayout> wordmark, text;
  TextBox wordmark_box, text_box;
  FirstFrameLayout layout;
};

FrameText lay_out(GtkWidget* widget, const FirstFrame& f) {
  std::string wordmark_text;
  for (const auto& run : f.wordmark) wordmark_text += run.text;
  FrameText t;
  t.wordmark = text_layout(widget, f, wordmark_text, f.wordmark_size, f.wordmark_weight, f.wordmark_letter_spacing);
  t.text = text_layout(widget, f, f.text, f.text_size, PANGO_WEIGHT_NORMAL, 0);
  t.wordmark_box = measure(t.wordmark.get());
  t.text_box = measure(t.text.get());
  t.layout = layout_first_frame(f, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget),
                                t.wordmark_box, t.text_box);
  return t;
}

gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto& st = *static_cast<FrameState*>(data);
  const FirstFrame& f = st.frame;

  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  set_source(cr, f.background << 8 | 0xff);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

  const FrameText t = lay_out(widget, f);
  const FirstFrameLayout& l = t.layout;

  if (cairo_surface_t* logo = logo_surface(st, gtk_widget_get_scale_factor(widget))) {
    cairo_set_source_surface(cr, logo, l.logo_x, l.logo_y);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
  }
  show_text(cr, t.wordmark.get(), f.wordmark, l.wordmark_x, l.wordmark_baseline - t.wordmark_box.ascent,
            t.wordmark_box);
  show_text(cr, t.text.get(), {{f.text, f.text_rgba}}, l.text_x, l.text_baseline - t.text_box.ascent, t.text_box);
  // The ring at rest, where the spinner (above this frame) starts turning
  // once the toolkit runs its frames.
  stroke_ring(cr, f, l.ring_cx, l.ring_cy, l.ring_radius, 0);
  return TRUE;
}

// ---------------------------------------------------------------------------
// The spinner: the page's ring drawn natively for the page's whole life. A
// CSS animation costs WebKit a full frame of its pipeline in both processes
// sixty times a second; here a frame is a repaint of the ring's few pixels.

// The ring has an X window of its own above the web view, which is no
// widget's (the overlay only draws into it when the toolkit repaints it): a
// frame repaints only it (never the web view or the first frame under it),
// straight from the frame clock without a pass through the widget tree, and
// drops and clicks on it reach the page under it (it takes no input, and a
// widget there would be the drop target). It paints the page's background,
// which is all the page shows there.
struct SpinnerState {
  FirstFrame frame;
  GtkWidget* overlay = nullptr;   // holds it; turns it from its frame clock
  GdkWindow* window = nullptr;    // while the overlay is realized
  Surface surface;                // the window's, for cairo
  std::optional<Ring> page_ring;  // where the page's box is, once it said so
  Ring fallback;                  // where the first frame's layout puts it
  int fallback_width = -1, fallback_height = -1;
  std::optional<gint64> start_us;  // frame time of the first frame drawn
  int step = 0;                    // of the turn (spinner_step)
  guint tick = 0;
  std::vector<Surface> images;  // each step drawn, for the key's scale and ring
  std::tuple<int, double, double, double> images_key{};
};

SpinnerState* spinner_state(GtkWidget* overlay) {
  return static_cast<SpinnerState*>(g_object_get_data(G_OBJECT(overlay), "brevalon-spinner"));
}

// In the overlay's (the page's) coordinates.
Ring current_ring(SpinnerState& st) {
  if (st.page_ring) return *st.page_ring;
  const int w = gtk_widget_get_allocated_width(st.overlay), h = gtk_widget_get_allocated_height(st.overlay);
  if (w != st.fallback_width || h != st.fallback_height) {
    const FirstFrameLayout l = lay_out(st.overlay, st.frame).layout;
    st.fallback = Ring{l.ring_cx, l.ring_cy, l.ring_radius};
    st.fallback_width = w;
    st.fallback_height = h;
  }
  return st.fallback;
}

// The ring on the page's background.
void draw_ring(cairo_t* cr, const FirstFrame& f, double cx, double cy, double radius, double angle) {
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  set_source(cr, f.background << 8 | 0xff);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  stroke_ring(cr, f, cx, cy, radius, angle);
}

// The current step of the turn, for the ring at `r`: each step is drawn once,
// then copied (stroking arcs costs more than the rest of a frame).
cairo_surface_t* ring_image(SpinnerState& st, const Ring& ring, const PixelRect& r, int scale) {
  const double cx = ring.cx - r.x, cy = ring.cy - r.y;
  const auto key = std::make_tuple(scale, cx, cy, ring.radius);
  if (key != st.images_key) {
    st.images.clear();
    st.images.resize(kSpinnerSteps);
    st.images_key = key;
  }
  Surface& image = st.images[st.step];
  if (!image) {
    image.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r.width * scale, r.height * scale));
    cairo_surface_set_device_scale(image.get(), scale, scale);
    Cairo ic(cairo_create(image.get()));
    draw_ring(ic.get(), st.frame, cx, cy, ring.radius, spinner_step_angle(st.step));
  }
  return image.get();
}

// Moves the window over the ring's pixels and draws the current step there,
// straight to the window: a frame needs no pass through the toolkit.
void paint_spinner(SpinnerState& st) {
  if (!st.window || !gdk_window_is_visible(st.window)) return;
  const Ring ring = current_ring(st);
  const PixelRect r = ring_damage(ring, st.frame.ring_width);
  if (r.width <= 0 || r.height <= 0) return;
  GtkAllocation a{};
  if (!gtk_widget_get_has_window(st.overlay)) gtk_widget_get_allocation(st.overlay, &a);
  int x = 0, y = 0;
  gdk_window_get_position(st.window, &x, &y);
  if (x != a.x + r.x || y != a.y + r.y || gdk_window_get_width(st.window) != r.width ||
      gdk_window_get_height(st.window) != r.height)
    gdk_window_move_resize(st.window, a.x + r.x, a.y + r.y, r.width, r.height);
  const int scale = gdk_window_get_scale_factor(st.window);
  cairo_surface_t* image = ring_image(st, ring, r, scale);
  cairo_xlib_surface_set_size(st.surface.get(), r.width * scale, r.height * scale);
  cairo_surface_set_device_scale(st.surface.get(), scale, scale);
  Cairo cr(cairo_create(st.surface.get()));
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr.get(), image, 0, 0);
  cairo_paint(cr.get());
  cairo_surface_flush(st.surface.get());
  gdk_display_flush(gdk_window_get_display(st.window));
}

// The toolkit repaints the window itself when it shows, moves or is
// uncovered (its own paint would leave the page's background there until the
// next step): the ring goes into that paint.
gboolean on_overlay_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto& st = *static_cast<SpinnerState*>(data);
  if (!st.window || !gtk_cairo_should_draw_window(cr, st.window)) return FALSE;
  const Ring ring = current_ring(st);
  const PixelRect r = ring_damage(ring, st.frame.ring_width);
  if (r.width <= 0 || r.height <= 0) return FALSE;
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, ring_image(st, ring, r, gdk_window_get_scale_factor(st.window)), r.x, r.y);
  cairo_paint(cr);
  return FALSE;
}

gboolean on_spinner_tick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
  auto& st = *static_cast<SpinnerState*>(data);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  if (!st.start_us) st.start_us = now;
  const int step = spinner_step(now - *st.start_us);
  // Shown with its first step: until the frame clock runs (WebKit may still
  // be loading), the first frame's ring at rest stands in its place, so the
  // ring shows from the first frame and starts turning from there.
  if (st.window && !gdk_window_is_visible(st.window)) {
    gdk_window_show(st.window);  // above the overlay's own windows
    st.step = step;
    paint_spinner(st);
  } else if (step != st.step) {
    st.step = step;
    paint_spinner(st);
  }
  return G_SOURCE_CONTINUE;
}

void on_overlay_realize(GtkWidget* overlay, gpointer data) {
  auto& st = *static_cast<SpinnerState*>(data);
  GdkWindow* parent = gtk_widget_get_window(overlay);
  GdkWindowAttr attrs{};
  attrs.window_type = GDK_WINDOW_CHILD;
  attrs.wclass = GDK_INPUT_OUTPUT;
  attrs.width = attrs.height = 1;
  attrs.event_mask = GDK_EXPOSURE_MASK;  // repainted once it can be seen
  attrs.visual = gdk_window_get_visual(parent);
  st.window = gdk_window_new(parent, &attrs, GDK_WA_VISUAL);
  gdk_window_ensure_native(st.window);
  st.surface.reset(cairo_xlib_surface_create(gdk_x11_display_get_xdisplay(gdk_window_get_display(st.window)),
                                             gdk_x11_window_get_xid(st.window),
                                             gdk_x11_visual_get_xvisual(attrs.visual), 1, 1));
  glib::Owned<cairo_region_t, cairo_region_destroy> none(cairo_region_create());
  gdk_window_input_shape_combine_region(st.window, none.get(), 0, 0);
  set_server_background(st.window, st.frame.background);  // until the ring is first drawn
  gtk_widget_register_window(overlay, st.window);
}

void on_overlay_unrealize(GtkWidget* overlay, gpointer data) {
  auto& st = *static_cast<SpinnerState*>(data);
  st.surface.reset();
  if (st.window) gtk_widget_unregister_window(overlay, st.window);
  if (st.window) gdk_window_destroy(st.window);
  st.window = nullptr;
}

// It turns only while it can be seen.
void on_overlay_map(GtkWidget* overlay, gpointer data) {
  auto& st = *static_cast<SpinnerState*>(data);
  if (!st.tick) st.tick = gtk_widget_add_tick_callback(overlay, on_spinner_tick, data, nullptr);
}

void on_overlay_unmap(GtkWidget* overlay, gpointer data) {
  auto& st = *static_cast<SpinnerState*>(data);
  if (st.tick) gtk_widget_remove_tick_callback(overlay, st.tick);
  st.tick = 0;
  if (st.window) gdk_window_hide(st.window);
}

// The overlay's content changed or moved. A window of it stacked above the
// ring's would have the toolkit cut the ring's window away to keep that order
// (the web view's, made once WebKit is there): keep the ring on top.
void on_overlay_size_allocate(GtkWidget*, GdkRectangle*, gpointer data) {
  auto& st = *static_cast<SpinnerState*>(data);
  if (st.window) gdk_window_raise(st.window);
  paint_spinner(st);
}

void on_spinner_box(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer overlay) {
  SpinnerState* st = spinner_state(static_cast<GtkWidget*>(overlay));
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!st || !jsc_value_is_string(value)) return;
  glib::Owned<char, g_free> text(jsc_value_to_string(value));
  const auto box = parse_spinner_box(text.get());
  if (!box) return;
  st->page_ring = ring_in_box(*box, st->frame.ring_width);
  paint_spinner(*st);
}

// Set on the page before it runs: the page hides its own ring (its style
// sheet keys that to the attribute) and reports its ring's box whenever the
// layout moves it (a quote of another length, the notice showing).
constexpr const char* kSpinnerScript = R"JS((function () {
  'use strict';
  if (window.top !== window) return;
  const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers['brevalon-spinner'];
  if (!h) return;
  document.documentElement.setAttribute('data-native-spinner', '');
  let last = '';
  const report = () => {
    const s = document.querySelector('.ws-spinner');
    if (!s) return;
    const r = s.getBoundingClientRect();
    const text = JSON.stringify([r.x, r.y, r.width, r.height]);
    if (text !== last) h.postMessage((last = text));
  };
  const follow = () => {
    const o = new ResizeObserver(report);
    o.observe(document.documentElement);
    for (const e of document.body.children) o.observe(e);
    report();
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', follow);
  else follow();
})();)JS";

}  // namespace

GtkWidget* create_first_frame_widget(const FirstFrame& frame) {
  GtkWidget* area = gtk_drawing_area_new();
  g_signal_connect_data(
      area, "draw", G_CALLBACK(on_draw), new FrameState{frame, nullptr, 0},
      [](gpointer p, GClosure*) { delete static_cast<FrameState*>(p); }, GConnectFlags{});
  return area;
}

bool add_native_spinner(GtkOverlay* overlay, const FirstFrame& frame) {
  if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(overlay)))) return false;
  auto* st = new SpinnerState;
  st->frame = frame;
  st->overlay = GTK_WIDGET(overlay);
  g_object_set_data_full(G_OBJECT(overlay), "brevalon-spinner", st,
                         [](gpointer p) { delete static_cast<SpinnerState*>(p); });
  g_signal_connect_after(overlay, "realize", G_CALLBACK(on_overlay_realize), st);
  g_signal_connect(overlay, "unrealize", G_CALLBACK(on_overlay_unrealize), st);
  g_signal_connect_after(overlay, "map", G_CALLBACK(on_overlay_map), st);
  g_signal_connect(overlay, "unmap", G_CALLBACK(on_overlay_unmap), st);
  g_signal_connect_after(overlay, "size-allocate", G_CALLBACK(on_overlay_size_allocate), st);
  g_signal_connect_after(overlay, "draw", G_CALLBACK(on_overlay_draw), st);
  return true;
}

void follow_page_spinner(WebKitUserContentManager* ucm, GtkOverlay* overlay) {
  glib::Owned<WebKitUserScript, webkit_user_script_unref> script(
      webkit_user_script_new(kSpinnerScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(ucm, script.get());
  g_signal_connect_object(ucm, "script-message-received::brevalon-spinner", G_CALLBACK(on_spinner_box), overlay,
                          GConnectFlags{});
  webkit_user_content_manager_register_script_message_handler(ucm, "brevalon-spinner");
}

}  // namespace brevalon::shell
