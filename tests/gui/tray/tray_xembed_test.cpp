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

  void start_tray_host() {
    session_->start({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "32",
                     "--SetDockType", "true", "--transparent", "false", "--tint", "0x404040"});
    ASSERT_TRUE(wait_until([] { return !find_windows("^panel$").empty(); })) << "trayer did not start";
  }

  void start_program() {
    app_.emplace(std::vector<std::string>{BREVALON_BINARY}, session_->env(), session_->log("app"));
    ASSERT_TRUE(wait_until([] { return main_window().has_value(); })) << "no main window";
  }

  bool main_viewable() {
    auto w = main_window();
    return w && viewable(w->id);
  }

  // Chooses an item of the open menu with the keyboard (the first Down selects the first item).
  void choose(int index) {
    ASSERT_TRUE(wait_until([] { return shown_menu().has_value(); }, 5s)) << "the menu did not open";
    for (int i = 0; i <= index; ++i) xdo("key Down");
    xdo("key Return");
  }

  std::optional<Session> session_;
  std::optional<Child> app_;
};

TEST_F(XEmbedTray, IconDocksAndTheMenuOpensOnEitherButton) {
  start_tray_host();
  start_program();
  std::optional<XWindow> icon;
  ASSERT_TRUE(wait_until([&] { return (icon = embedded_icon()).has_value(); })) << "the icon never docked";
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
  std::optional<XWindow> icon;
  ASSERT_TRUE(wait_until([&] { return (icon = embedded_icon()).has_value(); }));
  const int cx = icon->x + icon->width / 2, cy = icon->y + icon->height / 2;
  // Let the start-up settle: the main window may be revealed once.
  std::this_thread::sleep_for(1500ms);
  const bool before = main_viewable();
  for (int button : {1, 3}) {
    const bool expected = button == 1 ? !before : before;
    click_at(cx, cy, button, 2);
    EXPECT_TRUE(wait_until([&] { return main_viewable() == expected; }, 5s)) << "button " << button;
    std::this_thread::sleep_for(800ms);
    EXPECT_FALSE(shown_menu()) << "a double click opened the menu";
  }
}

TEST_F(XEmbedTray, CloseHidesToTheTrayAndQuitEndsWithZero) {
  start_tray_host();
  start_program();
  std::optional<XWindow> icon;
  ASSERT_TRUE(wait_until([&] { return (icon = embedded_icon()).has_value(); }));
  const int cx = icon->x + icon->width / 2, cy = icon->y + icon->height / 2;

  click_at(cx, cy, 1);
  choose(0);  // "Show Brevalon"
  ASSERT_TRUE(wait_until([&] { return main_viewable(); }, 5s));
  close_window(*main_window());
  EXPECT_TRUE(wait_until([&] { return !main_viewable(); }, 5s));
  EXPECT_TRUE(main_window().has_value()) << "the window was destroyed instead of hidden";

  click_at(cx, cy, 3);
  choose(0);
  EXPECT_TRUE(wait_until([&] { return main_viewable(); }, 5s)) << "\"Show Brevalon\" did not bring it back";

  click_at(cx, cy, 1);
  choose(2);  // "Quit"
  EXPECT_EQ(app_->wait_exit(10s), 0);
}

TEST_F(XEmbedTray, WithoutTrayHostTheCloseGoesAhead) {
  start_program();
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(embedded_icon());
  auto main = main_window();
  ASSERT_TRUE(main);
  if (!viewable(main->id)) GTEST_SKIP() << "the main window is not revealed without a backend";
  close_window(*main);
  EXPECT_TRUE(wait_until([] { return !main_window().has_value(); }, 5s))
      << "with no tray host the window must not be hidden out of reach";
}

}  // namespace
