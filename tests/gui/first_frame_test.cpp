// The splash window's native first frame: content from the window's first
// frame on, and the page taking over without a visible change.
#include "gui/program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

// Last: Xlib defines names as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using brevalon::testing::Program;

struct Frame {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB
  std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

class Screen {
 public:
  Screen() : d_(XOpenDisplay(nullptr)) {
    if (d_) XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~Screen() {
    if (d_) XCloseDisplay(d_);
  }
  bool open() const { return d_ != nullptr; }

  // The viewable top-level window of that process with that size.
  Window find(int pid, int width, int height) {
    Window root = DefaultRootWindow(d_), r, p, *children = nullptr, found = 0;
    unsigned n = 0;
    const Atom pid_atom = XInternAtom(d_, "_NET_WM_PID", False);
    if (!XQueryTree(d_, root, &r, &p, &children, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
      Atom type;
      int format;
      unsigned long count, left;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d_, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &left,
                             &data) != Success ||
          !data)
        continue;
      const long owner = *reinterpret_cast<long*>(data);
      XFree(data);
      XWindowAttributes a;
      if (owner == pid && XGetWindowAttributes(d_, children[i], &a) && a.map_state == IsViewable && a.width == width &&
          a.height == height)
        found = children[i];
    }
    if (children) XFree(children);
    return found;
  }

  std::optional<Frame> capture(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d_, w, &a)) return std::nullopt;
    XImage* im = XGetImage(d_, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!im) return std::nullopt;
    Frame f{a.width, a.height, {}};
    f.rgb.reserve(static_cast<std::size_t>(a.width) * a.height);
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) f.rgb.push_back(XGetPixel(im, x, y) & 0xffffff);
    XDestroyImage(im);
    return f;
  }

 private:
  Display* d_;
};

int channel_diff(std::uint32_t a, std::uint32_t b) {
  int worst = 0;
  for (int shift : {0, 8, 16})
    worst = std::max(worst, std::abs(static_cast<int>(a >> shift & 0xff) - static_cast<int>(b >> shift & 0xff)));
  return worst;
}

// How far a pixel of one frame is from the other frame, which may have drawn
// it a pixel to any side (two text renderers place glyphs a little apart).
int diff_near(const Frame& a, const Frame& b, int x, int y) {
  int best = 255;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (x + dx >= 0 && y + dy >= 0 && x + dx < b.width && y + dy < b.height)
        best = std::min(best, channel_diff(a.at(x, y), b.at(x + dx, y + dy)));
  return best;
}

bool first_frame_shows(Program& p) {
  auto w = p.window("splash");
  return w && w->value("first_frame", false);
}

TEST(FirstFrame, SplashShowsTheWaitingScreenNativelyUntilThePageHasPaintedIt) {
  Screen screen;
  ASSERT_TRUE(screen.open()) << "needs a display";
  Program program;
  ASSERT_TRUE(program.started()) << program.output();

  // Catch frames while the native frame shows: asked before and after the
  // capture, so that the capture is known to be the native one.
  std::optional<Frame> native;
  Window window = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!window) window = screen.find(program.pid(), 400, 320);
    if (window && first_frame_shows(program)) {
      auto f = screen.capture(window);
      if (f && first_frame_shows(program)) native = std::move(f);
    }
    if (native && !first_frame_shows(program)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(native) << "no capture of the splash window while its native frame showed";
  ASSERT_FALSE(first_frame_shows(program)) << "the page never took over from the native frame";

  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto page = screen.capture(window);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->width, native->width);
  ASSERT_EQ(page->height, native->height);
  // The page has not rotated its quote yet (else its line would differ).
  const auto quote = program.eval("splash", "return document.getElementById('quote').textContent;");
  ASSERT_EQ(quote.value("ok", ""), "Stream wird vorbereitet...");

  // The waiting screen's own colour fills the frame.
  EXPECT_EQ(native->at(4, 4), 0x0f0e0dU);
  EXPECT_EQ(page->at(4, 4), 0x0f0e0dU);

  // Everything but the spinning ring (its box in the centre column at
  // 160..200) looks the same: text may fall a pixel apart, nothing more.
  long sum = 0, far_off = 0, compared = 0;
  int logo = 0;
  for (int y = 0; y < page->height; ++y) {
    for (int x = 0; x < page->width; ++x) {
      if (x >= 170 && x < 230 && y >= 150 && y < 210) continue;
      const int d = std::max(diff_near(*native, *page, x, y), diff_near(*page, *native, x, y));
      sum += d;
      far_off += d > 64;
      ++compared;
      // The logo's teal and green, in the native frame.
      const std::uint32_t c = native->at(x, y);
      if ((c >> 8 & 0xff) > 150 && (c >> 16 & 0xff) < 100) ++logo;
    }
  }
  EXPECT_GT(logo, 1000) << "the native frame shows no logo";

  // The hidden main window's page began to load only after the splash page
  // had painted (the two share the machine; what is seen goes first).
  const auto fcp = program.eval("splash", R"(
    const e = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint');
    return e ? performance.timeOrigin + e.startTime : null;)");
  ASSERT_TRUE(fcp.contains("ok") && fcp["ok"].is_number()) << fcp.dump();
  double main_start = 0;
  for (int i = 0; i < 200 && main_start == 0; ++i) {
    auto r = program.eval(
        "main", "return document.readyState === 'complete' && window.__BREVALON__ ? performance.timeOrigin : 0;");
    if (r.contains("ok") && r["ok"].is_number()) main_start = r["ok"].get<double>();
    if (main_start == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_GT(main_start, 0) << "the main page did not load";
  EXPECT_GE(main_start, fcp["ok"].get<double>());
  // (Measured: 0.32 and about a dozen; a line of text two pixels off gives
  // 0.5 and some 200.)
  EXPECT_LT(static_cast<double>(sum) / compared, 0.45);
  EXPECT_LT(far_off, 80) << "pixels that differ much";
}

// The ring's green, not the logo's teal.
bool ring_green(std::uint32_t c) {
  const int r = static_cast<int>(c >> 16 & 0xff), g = static_cast<int>(c >> 8 & 0xff), b = static_cast<int>(c & 0xff);
  return g > 120 && g - r > 60 && g - b > 30;
}

TEST(FirstFrame, TheSpinnerTurnsNativelyWhereThePageKeepsItsBox) {
  Screen screen;
  ASSERT_TRUE(screen.open()) << "needs a display";
  Program program;
  ASSERT_TRUE(program.started()) << program.output();
  Window window = 0;
  for (int i = 0; i < 300 && (!window || first_frame_shows(program)); ++i) {
    if (!window) window = screen.find(program.pid(), 400, 320);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(window && !first_frame_shows(program)) << "the splash page never painted";

  // As laid out, then with the notice shown under the quote, which moves the
  // centred column up.
  for (const bool notice : {false, true}) {
    if (notice) {
      const auto shown = program.eval("splash", R"(
        const n = document.getElementById('quote-notice');
        n.textContent = 'The server is not reachable – still trying...';
        n.hidden = false;
        return true;)");
      ASSERT_TRUE(shown.contains("ok")) << shown.dump();
    }
    // Two frames a tenth of a second apart. The ring (its faint circle all
    // round) is in the page's spinner box, its turn changed pixels there and
    // nowhere else, and only one quarter is green. Once that holds (the ring
    // may follow a moved box a frame late), it holds for every further pair.
    std::string last;
    int held = 0;
    for (int attempt = 0; attempt < 50 && held < 3; ++attempt) {
      const auto box = program.eval("splash", R"(
        const r = document.querySelector('.ws-spinner').getBoundingClientRect();
        return [r.x, r.y, r.width, r.height];)");
      ASSERT_TRUE(box.contains("ok")) << box.dump();
      const double bx = box["ok"][0].get<double>(), by = box["ok"][1].get<double>();
      const double bw = box["ok"][2].get<double>(), bh = box["ok"][3].get<double>();
      auto a = screen.capture(window);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      auto b = screen.capture(window);
      ASSERT_TRUE(a && b);
      int round = 0;
      for (int i = 0; i < 36; ++i) {
        const double t = i * 2 * std::numbers::pi / 36;
        const int px = static_cast<int>(bx + bw / 2 + 19 * std::cos(t)),
                  py = static_cast<int>(by + bh / 2 + 19 * std::sin(t));
        round += channel_diff(b->at(px, py), 0x0f0e0d) > 8;
      }
      int turned = 0, outside = 0, ring = 0;
      for (int py = 0; py < b->height; ++py)
        for (int px = 0; px < b->width; ++px) {
          const bool in_box = px >= bx - 1 && px <= bx + bw && py >= by - 1 && py <= by + bh;
          const bool green = ring_green(b->at(px, py));
          if (green && in_box) ++ring;
          if ((green || ring_green(a->at(px, py))) && a->at(px, py) != b->at(px, py)) (in_box ? turned : outside)++;
        }
      last = "box " + box["ok"].dump() + ": " + std::to_string(round) + " of 36 points of its circle drawn, " +
             std::to_string(turned) + " pixels of the turn in it, " + std::to_string(outside) + " outside, " +
             std::to_string(ring) + " of the ring's green in it";
      // One quarter of a 40 px ring is about 75 pixels of green; the page's
      // own ring showing as well would double it.
      const bool holds = round == 36 && turned > 20 && outside == 0 && ring > 40 && ring < 110;
      if (held > 0) {
        ASSERT_TRUE(holds) << (notice ? "with the notice, " : "") << last;
      }
      held += holds;
    }
    EXPECT_EQ(held, 3) << (notice ? "with the notice, " : "") << last;
  }
}

}  // namespace
