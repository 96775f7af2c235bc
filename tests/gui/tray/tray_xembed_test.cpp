// The real program with an XEmbed tray host (trayer) and no StatusNotifierWatcher
// on its session bus: the icon docks, clicks open the menu, double clicks
// toggle the main window, and close-to-tray hides only while the icon is shown.
#include "gui/tray/desktop_session.hpp"

namespace {

using namespace tray_gui;

class XEmbedTray : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"trayer", "openbox", "xdotool", "xwininfo", "dbus-daemon"})
      if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display: run under xvfb-run -a";
    session_.emplace();
    session_->start({"openbox", "--sm-disable"});
  }

  Child& start_tray_host() {
    Child& host =
        session_->start({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "32",
                         "--SetDockType", "true", "--transparent", "false", "--tint", "0x404040"});
    EXPECT_TRUE(wait_until([] { return !find_windows("^panel$").empty(); }, 30s)) << "trayer did not start";
    return host;
  }

  void start_program() {
    app_.emplace(std::vector<std::string>{BREVALON_BINARY}, session_->env(), session_->log("app"));
    ASSERT_TRUE(wait_until(program_window_exists, 30s)) << "the program shows no window";
  }

  static bool main_viewable() {
    auto w = main_window();
    return w && viewable(w->id);
  }

  // Chooses an item of the open menu with the keyboard (the first Down selects the first item).
  static void choose(int index) {
    ASSERT_TRUE(wait_until([] { return shown_menu().has_value(); }, 5s)) << "the menu did not open";
    for (int i = 0; i <= index; ++i) xdo("key Down");
    xdo("key Return");
  }

  // A double click at (x, y) until the main window's visibility is as
  // expected. On a loaded machine the two clicks can reach the X server too far
  // apart to count as one double click; then the menu opens and we try again.
  static bool double_click_until(int x, int y, int button, bool visible) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      click_at(x, y, button, 2);
      if (wait_until([&] { return main_viewable() == visible; }, 3s)) return true;
      if (wait_until([] { return shown_menu().has_value(); }, 2s)) xdo("key Escape");
      wait_until([] { return !shown_menu().has_value(); }, 2s);
    }
    return false;
  }

  std::optional<Session> session_;
  std::optional<Child> app_;
};

TEST_F(XEmbedTray, IconDocksAndTheMenuOpensOnEitherButton) {
  start_tray_host();
  start_program();
  auto icon = settled_icon();
  ASSERT_TRUE(icon) << "the icon never docked";
  const int cx = icon->x + icon->width / 2, cy = icon->y + icon->height / 2;

  for (int button : {1, 3}) {
    click_at(cx, cy, button);
    EXPECT_TRUE(wait_until([] { return shown_menu().has_value(); }, 5s)) << "no menu on button " << button;
    xdo("key Escape");
    ASSERT_TRUE(wait_until([] { return !shown_menu().has_value(); }, 5s));
  }
  // A middle click opens nothing.
  click_at(cx, cy, 2);
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(shown_menu());
  EXPECT_TRUE(app_->running());
}

TEST_F(XEmbedTray, DoubleClickTogglesMainWithoutOpeningTheMenu) {
  start_tray_host();
  start_program();
  auto icon = settled_icon();
  ASSERT_TRUE(icon) << "the icon never docked";
  const int cx = icon->x + icon->width / 2, cy = icon->y + icon->height / 2;
  // Let the start-up settle: the health check may reveal the main window.
  std::this_thread::sleep_for(1500ms);
  const bool before = main_viewable();
  for (int button : {1, 3}) {
    const bool expected = button == 1 ? !before : before;
    EXPECT_TRUE(double_click_until(cx, cy, button, expected)) << "button " << button;
    std::this_thread::sleep_for(800ms);
    EXPECT_FALSE(shown_menu()) << "a double click opened the menu";
  }
}

TEST_F(XEmbedTray, CloseHidesToTheTrayAndQuitEndsWithZero) {
  start_tray_host();
  start_program();
  auto icon = settled_icon();
  ASSERT_TRUE(icon) << "the icon never docked";
  const int cx = icon->x + icon->width / 2, cy = icon->y + icon->height / 2;

  click_at(cx, cy, 1);
  choose(0);  // "Show Brevalon"
  ASSERT_TRUE(wait_until([&] { return main_viewable(); }, 5s));
  EXPECT_TRUE(close_main_until([&] { return !main_viewable(); }));
  EXPECT_TRUE(main_window().has_value()) << "the window was destroyed instead of hidden";

  click_at(cx, cy, 3);
  choose(0);
  EXPECT_TRUE(wait_until([&] { return main_viewable(); }, 5s)) << "\"Show Brevalon\" did not bring it back";

  click_at(cx, cy, 1);
  choose(2);  // "Quit"
  EXPECT_EQ(app_->wait_exit(10s), 0);
}

TEST_F(XEmbedTray, CloseGoesAheadOnceTheTrayHostIsGone) {
  Child& host = start_tray_host();
  start_program();
  auto icon = settled_icon();
  ASSERT_TRUE(icon) << "the icon never docked";
  click_at(icon->x + icon->width / 2, icon->y + icon->height / 2, 1);
  choose(0);  // "Show Brevalon"
  ASSERT_TRUE(wait_until([&] { return main_viewable(); }, 5s));

  host.stop();
  ASSERT_TRUE(wait_until([] { return !embedded_icon().has_value(); }, 5s));
  EXPECT_TRUE(close_main_until([] { return !main_window().has_value(); }))
      << "with no tray host the window must not be hidden out of reach";
}

}  // namespace
