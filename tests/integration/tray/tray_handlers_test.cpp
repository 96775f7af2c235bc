// The tray menu, the tray icon's double click and close-to-tray, driven through
// the program on the headless backend, with the real manifest's windows and
// tray icon.
#include "lib/application.hpp"
#include "manifest/app_manifest.hpp"
#include "manifest/embedded_assets.hpp"
#include "shell/headless/headless_backend.hpp"
#include "shell/services/argv_deep_link.hpp"
#include "shell/services/file_settings_store.hpp"
#include "shell/shell.hpp"
#include "support/running_program.hpp"
#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

using namespace brevalon;
using namespace std::chrono_literals;
using brevalon::testing::ProgramOptions;
using brevalon::testing::RunningProgram;
using brevalon::testing::UserDirs;
using shell::HeadlessBackend;
using shell::MouseButton;
using shell::TrayIconEvent;

// Gives the setup tests a manifest of their own to damage, for example by removing a window,
// before the shell runs.
shell::AppConfig manifest_config() {
  auto config = manifest::build_app_manifest(manifest::embedded_asset_table());
  EXPECT_TRUE(config) << config.error();
  return std::move(config.value());
}

// The program in folders of its own, without its start-up tasks, which would
// show the main window when a backend answers.
class TrayApp {
 public:
  // Passing false stands for a desktop without a tray host, where the icon can't be shown.
  explicit TrayApp(bool tray_embedded = true) : program_(options(tray_embedded)) {}

  HeadlessBackend& backend() { return program_.backend(); }
  const shell::AppHandle& app() const { return program_.app(); }
  const std::shared_ptr<rt::AsyncMutex<DesktopConfig>>& config() { return program_.state().shared_config; }

  // The temporary guard lives until the end of the statement, so the write happens while the
  // settings lock is held.
  void set_minimize_to_tray(bool on) { config()->lock_blocking()->minimize_to_tray = on; }
  void set_main_visible(bool visible) {
    // The window is changed inside the backend's run_sync. A failed ASSERT in the lambda leaves
    // only the lambda, so the test itself goes on.
    backend().run_sync([this, visible] {
      auto main = app().get_window("main");
      ASSERT_TRUE(main);
      ASSERT_TRUE(visible ? main->show() : main->hide());
    });
  }
  shell::HeadlessWindowState main() { return program_.window("main"); }
  void double_click(MouseButton button) {
    TrayIconEvent e;
    e.kind = TrayIconEvent::Kind::DoubleClick;
    e.id = "main";
    e.button = button;
    backend().tray_event(e);
  }
  std::optional<int> wait_exit() { return program_.wait_exit(); }

 private:
  // Static, because it is called while program_ is still being constructed.
  static ProgramOptions options(bool tray_embedded) {
    auto o = ProgramOptions::without_start_up(default_desktop_config());
    o.tray_embedded = tray_embedded;
    return o;
  }

  // Declared before program_, so the folders exist before the program starts and are removed only
  // after it has ended.
  UserDirs dirs_;
  RunningProgram program_;
};

TEST(TrayMenu, HasTheThreePlainItemsInOrder) {
  TrayApp t;
  const auto items = t.backend().tray_menu();
  // Fatal on a wrong count, because the loop below indexes three items.
  ASSERT_EQ(items.size(), 3u);
  const std::pair<const char*, const char*> expected[] = {
      {"show", "Show Brevalon"}, {"hide", "Hide"}, {"quit", "Quit"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(items[i].id, expected[i].first);
    EXPECT_EQ(items[i].text, expected[i].second);
    EXPECT_TRUE(items[i].enabled);
    EXPECT_FALSE(items[i].accelerator);
  }
}

// One menu click: the window's state before it, whether showing is made to fail, and the state and
// extra focus calls expected after it.
struct MenuCase {
  const char* name;
  const char* item;
  bool visible_before;
  bool show_fails;
  bool visible_after;
  int focus_added;
};

// Makes GoogleTest print the case's name in failures instead of the raw bytes of the struct.
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class TrayMenuItems : public ::testing::TestWithParam<MenuCase> {};

TEST_P(TrayMenuItems, ActOnTheMainWindow) {
  const MenuCase& c = GetParam();
  TrayApp t;
  t.set_main_visible(c.visible_before);
  // Set only after the window has its starting state, because set_main_visible asserts that its
  // own show succeeds.
  t.backend().set_show_fails("main", c.show_fails);
  // Taken after the preparation, so that only focus calls caused by the click are counted.
  const int focus_before = t.main().focus_count;
  t.backend().menu_click(c.item);
  EXPECT_EQ(t.main().visible, c.visible_after);
  EXPECT_EQ(t.main().focus_count - focus_before, c.focus_added);
  EXPECT_FALSE(t.backend().exit_code());
}

// In ShowFocusesEvenWhenShowingFails the window starts hidden, show fails and it stays hidden, yet
// the focus count rises by 1. The unknown item "Show" differs from "show" only in case, so ids
// have to match exactly.
INSTANTIATE_TEST_SUITE_P(Cases, TrayMenuItems,
                         ::testing::Values(MenuCase{"ShowHidden", "show", false, false, true, 1},
                                           MenuCase{"ShowVisibleKeepsItAndFocuses", "show", true, false, true, 1},
                                           MenuCase{"ShowFocusesEvenWhenShowingFails", "show", false, true, false, 1},
                                           MenuCase{"HideVisible", "hide", true, false, false, 0},
                                           MenuCase{"HideHiddenChangesNothing", "hide", false, false, false, 0},
                                           MenuCase{"UnknownItemDoesNothing", "Show", true, false, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The menu tests above check that no exit code is set; here the loop has to end, and wait_exit
// gives its code.
TEST(TrayMenu, QuitEndsTheLoopWithCodeZero) {
  TrayApp t;
  t.set_main_visible(true);
  t.backend().menu_click("quit");
  EXPECT_EQ(t.wait_exit(), 0);
}

// One tray event: its kind and button, the window's state before it, whether the visibility query
// is made to fail, and what is expected afterwards.
struct ClickCase {
  const char* name;
  TrayIconEvent::Kind kind;
  MouseButton button;
  bool visible_before;
  bool query_fails;
  bool visible_after;
  int focus_added;
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class TrayIconEvents : public ::testing::TestWithParam<ClickCase> {};

TEST_P(TrayIconEvents, OnlyDoubleClicksToggle) {
  const ClickCase& c = GetParam();
  TrayApp t;
  t.set_main_visible(c.visible_before);
  t.backend().set_visibility_query_fails("main", c.query_fails);
  // As with the menu, the count is compared with its value just before the event, since the
  // preparation may have focused the window too.
  const int focus_before = t.main().focus_count;
  TrayIconEvent e;
  e.kind = c.kind;
  e.id = "main";
  e.button = c.button;
  t.backend().tray_event(e);
  EXPECT_EQ(t.main().visible, c.visible_after);
  EXPECT_EQ(t.main().focus_count - focus_before, c.focus_added);
}

using K = TrayIconEvent::Kind;
// Double clicks are tried with all three buttons, so the button must not matter, while the other
// kinds leave the window alone. In FailedQueryCountsAsVisible the window is visible and the query
// fails: the click hides it and adds no focus. Treating the failure as hidden would show the
// window and add 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrayIconEvents,
    ::testing::Values(ClickCase{"DoubleLeftShowsHidden", K::DoubleClick, MouseButton::Left, false, false, true, 1},
                      ClickCase{"DoubleRightHidesVisible", K::DoubleClick, MouseButton::Right, true, false, false, 0},
                      ClickCase{"DoubleMiddleShowsHidden", K::DoubleClick, MouseButton::Middle, false, false, true, 1},
                      ClickCase{"FailedQueryCountsAsVisible", K::DoubleClick, MouseButton::Left, true, true, false, 0},
                      ClickCase{"SingleClickDoesNothing", K::Click, MouseButton::Left, false, false, false, 0},
                      ClickCase{"EnterDoesNothing", K::Enter, MouseButton::Left, true, false, true, 0},
                      ClickCase{"MoveDoesNothing", K::Move, MouseButton::Left, false, false, false, 0},
                      ClickCase{"LeaveDoesNothing", K::Leave, MouseButton::Left, true, false, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrayIcon, SecondDoubleClickShowsAndFocusesAgain) {
  TrayApp t;
  t.set_main_visible(true);
  t.double_click(MouseButton::Left);
  EXPECT_FALSE(t.main().visible);
  // Read between the two clicks, so the single added focus can come only from the one that shows
  // the window again.
  const int focus_before = t.main().focus_count;
  t.double_click(MouseButton::Left);
  EXPECT_TRUE(t.main().visible);
  EXPECT_EQ(t.main().focus_count, focus_before + 1);
}

struct CloseCase {
  const char* name;
  bool minimize_to_tray;
  bool tray_embedded;
  bool stays;  // hidden but alive; otherwise destroyed
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class CloseToTray : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseToTray, Close) {
  const CloseCase& c = GetParam();
  TrayApp t(c.tray_embedded);
  t.set_minimize_to_tray(c.minimize_to_tray);
  t.set_main_visible(true);
  t.backend().request_close("main");
  // The backend still reports a window after its destruction, with destroyed set, whereas the
  // app's lookup no longer finds it. The checks below compare both views.
  const auto main = t.backend().window("main");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->destroyed, !c.stays);
  // Holds in either outcome, so only the destroyed flag and the lookup tell hiding from closing.
  EXPECT_FALSE(main->visible);
  EXPECT_EQ(t.app().get_window("main").has_value(), c.stays);
  // The splash window is still there: the program runs on either way.
  EXPECT_FALSE(t.backend().exit_code());
}

// The table covers all four combinations: the window stays only when the setting is on and the
// tray is embedded.
INSTANTIATE_TEST_SUITE_P(Cases, CloseToTray,
                         ::testing::Values(CloseCase{"OnHides", true, true, true},
                                           CloseCase{"OffCloses", false, true, false},
                                           // No tray host: a hidden window would be out of reach.
                                           CloseCase{"OnWithoutTrayHostCloses", true, false, false},
                                           CloseCase{"OffWithoutTrayHostCloses", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Doesn't touch the setting, so it relies on the default configuration having minimize_to_tray on.
// The window has to be hidden, not destroyed, for the menu to bring it back.
TEST(CloseToTray, HiddenWindowComesBackThroughTheMenu) {
  TrayApp t;
  t.set_main_visible(true);
  t.backend().request_close("main");
  ASSERT_FALSE(t.main().visible);
  t.backend().menu_click("show");
  EXPECT_TRUE(t.main().visible);
  EXPECT_FALSE(t.main().destroyed);
}

TEST(CloseToTray, ChangedSettingActsOnTheNextClose) {
  TrayApp t;
  t.set_main_visible(true);
  t.backend().request_close("main");
  ASSERT_FALSE(t.main().destroyed);
  // What set_config does: change the shared record under its lock.
  t.set_minimize_to_tray(false);
  // The first close only hid the window, so it can be shown and closed again within the same run.
  t.set_main_visible(true);
  t.backend().request_close("main");
  EXPECT_TRUE(t.main().destroyed);
}

// A coroutine holds the settings lock while another thread closes the window. The close has to
// block until the lock is released and then act on the value written under it.
TEST(CloseToTray, CloseWaitsForARunningSettingsChange) {
  TrayApp t;
  t.set_main_visible(true);
  std::promise<void> held, release;
  auto release_f = release.get_future().share();
  // The lambda captures nothing and takes all it needs as parameters, because those are kept in
  // the coroutine frame, while captures would die with the temporary lambda. held is a reference
  // to a local that outlives its use here.
  t.app().runtime().spawn([](auto cfg, std::promise<void>& held, std::shared_future<void> release) -> rt::Task<void> {
    auto guard = co_await cfg->lock();
    // Set once the lock is taken. The loop after it polls with an awaited sleep, so the runtime
    // thread isn't blocked while the lock is held.
    held.set_value();
    while (release.wait_for(0s) != std::future_status::ready) co_await rt::sleep_for(2ms);
    guard->minimize_to_tray = false;  // saved while the close waits
  }(t.config(), held, release_f));
  // Without this wait the close could get the lock before the coroutine does and see the old
  // setting.
  held.get_future().wait();

  std::atomic<bool> closed{false};
  // The close blocks until the lock is free, so it needs its own thread; on this one the test
  // could never reach release.
  std::thread closer([&] {
    t.backend().request_close("main");
    closed = true;
  });
  // Gives the closing thread time to reach the lock before the flag is checked.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(closed) << "the close did not wait for the settings lock";
  release.set_value();
  closer.join();
  // The setting starts as on, which would only hide the window, so a destroyed window shows that
  // the value was read after the lock was obtained.
  EXPECT_TRUE(t.main().destroyed) << "the close did not use the value stored while it waited";
}

TEST(TrayHandlers, DoNothingOnceMainIsDestroyed) {
  TrayApp t;
  // With the setting off the close destroys the window, so each handler below has to cope with a
  // lookup that finds nothing.
  t.set_minimize_to_tray(false);
  t.backend().request_close("main");
  ASSERT_FALSE(t.app().get_window("main"));
  t.double_click(MouseButton::Left);
  t.backend().menu_click("show");
  t.backend().menu_click("hide");
  EXPECT_FALSE(t.app().get_window("main"));
  EXPECT_TRUE(t.backend().window("main")->destroyed);
  EXPECT_FALSE(t.backend().exit_code());
}

// --- setup failures, through the real setup step ---

void run_setup_with(shell::AppConfig config, bool menu_fails) {
  // Runs inside a death test's child process, where setup is expected to end the process with code
  // 101. If run returns instead, the exit with code 0 makes the expectation fail.
  auto backend = std::make_unique<HeadlessBackend>();
  // Has to be set while the backend is still held here, before ownership passes to the builder.
  backend->set_tray_menu_fails(menu_fails);
  shell::ShellBuilder builder;
  builder.backend(std::move(backend))
      .runtime_threads(1)
      .plugin<shell::SettingsStore>(std::make_shared<shell::FileSettingsStore>())
      .plugin<shell::DeepLinkService>(std::make_shared<shell::ArgvDeepLinkService>())
      .setup([](const shell::AppHandle& app) {
        SetupOptions options;
        options.start_up_tasks = false;  // only the setup step itself
        return setup_application(app, options);
      });
  (void)builder.run(std::move(config));
  std::exit(0);  // setup went through: not what these tests expect
}

class SetupFailures : public ::testing::Test {
 protected:
  // In this style GoogleTest starts the test binary afresh for the child instead of going on in a
  // plain fork, which suits code that starts threads. The child therefore repeats the fixture and
  // the test body up to the EXPECT_EXIT.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  UserDirs dirs_;
};

TEST_F(SetupFailures, MissingTrayIconIsFatal) {
  auto config = manifest_config();
  config.tray.id.clear();  // the shell creates no tray icon
  // The last argument is a regular expression searched for in the child's stderr, so the text
  // around it may vary.
  EXPECT_EXIT(run_setup_with(std::move(config), false), ::testing::ExitedWithCode(101), "tray icon \"main\"");
}

TEST_F(SetupFailures, MissingMainWindowIsFatal) {
  auto config = manifest_config();
  // Only the "main" entry is removed; the other windows and the tray icon stay, so setup fails on
  // the missing window alone.
  std::erase_if(config.windows, [](const shell::WindowConfig& w) { return w.label == "main"; });
  EXPECT_EXIT(run_setup_with(std::move(config), false), ::testing::ExitedWithCode(101), "window \"main\"");
}

TEST_F(SetupFailures, MenuThatCannotBeAttachedFailsSetup) {
  // The config is left intact and only attaching the menu fails. Unlike the two tests above, the
  // pattern is anchored at both ends, so the child's stderr has to consist of exactly this line.
  EXPECT_EXIT(run_setup_with(manifest_config(), true), ::testing::ExitedWithCode(101),
              "^Failed to setup app: the tray menu could not be attached\n$");
}

}  // namespace
