// The real program's windows as a user meets them (run under Xvfb): what the
// page's window.open does, the colour the main window shows before its page
// has painted, and the splash while the backend stays away.
#include "gui/program.hpp"
#include "tray/desktop_session.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using brevalon::testing::Program;
using namespace tray_gui;

// Stands in for the system browser: the program finds it first on PATH and it
// only writes down the address it was given (the last argument).
constexpr const char* kFakeLauncher =
    "#!/bin/sh\nfor last; do :; done\nprintf '%s\\n' \"$last\" >> \"$BREVALON_GUI_OPENED\"\n";

class MainWindowGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    char tmpl[] = "/tmp/brevalon-gui-open-XXXXXX";
    bin_ = new fs::path(mkdtemp(tmpl));
    for (const char* name : {"gio", "xdg-open"}) {
      std::ofstream(*bin_ / name) << kFakeLauncher;
      ::chmod((*bin_ / name).c_str(), 0755);
    }
    Program::Options options;
    options.env["PATH"] = bin_->string() + ":" + std::getenv("PATH");
    options.env["BREVALON_GUI_OPENED"] = (*bin_ / "opened.txt").string();
    program_ = new Program(std::move(options));
    if (!program_->started()) return;
    wait_until([] { return program_->eval("main", "return document.readyState === 'complete';").value("ok", false); },
               20s);
  }
  static void TearDownTestSuite() {
    delete program_;
    program_ = nullptr;
    if (bin_) fs::remove_all(*bin_);
    delete bin_;
    bin_ = nullptr;
  }
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run -a)";
    ASSERT_TRUE(program_ && program_->started()) << (program_ ? program_->output() : "");
  }

  static std::vector<std::string> opened() {
    std::vector<std::string> lines;
    std::ifstream in(*bin_ / "opened.txt");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static Program* program_;
  static fs::path* bin_;
};
Program* MainWindowGui::program_ = nullptr;
fs::path* MainWindowGui::bin_ = nullptr;

TEST_F(MainWindowGui, WindowOpenHandsWebAddressesToTheSystemBrowser) {
  // The previews open after their click handler has awaited, so no user gesture is
  // left; a script run by the test host has none either.
  auto r = program_->eval("main", R"(
    const first = window.open("https://example.com/api/overlays/o1/live", "_blank", "width=1920,height=1080");
    const second = window.open("https://example.com/api/overlays/o2/live", "_blank");
    const refused = window.open("file:///etc/passwd", "_blank");
    return [first !== null, second !== null, refused === null];)");
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  // The callers check for a window: one that was handed on counts as opened.
  EXPECT_EQ(r["ok"], nlohmann::json::parse("[true, true, true]"));
  ASSERT_TRUE(wait_until([] { return opened().size() >= 2; }, 10s)) << program_->output();
  std::this_thread::sleep_for(300ms);  // nothing else follows
  EXPECT_EQ(opened(), (std::vector<std::string>{"https://example.com/api/overlays/o1/live",
                                                "https://example.com/api/overlays/o2/live"}));
  // No window of the program's own came of it.
  EXPECT_EQ(program_->windows().size(), 2u);
}

TEST_F(MainWindowGui, TheSplashSaysWhenTheServerStaysAway) {
  // This build's backend is not running: after a few failed checks the splash says so.
  const std::string body = R"(
    const notice = document.querySelector(".ws-notice");
    return notice && !notice.hidden ? notice.textContent : null;)";
  std::string text;
  EXPECT_TRUE(wait_until(
      [&] {
        auto r = program_->eval("splash", body);
        if (!r.contains("ok") || !r["ok"].is_string()) return false;
        text = r["ok"].get<std::string>();
        return true;
      },
      40s));
  // German, or English when the page's language is English.
  EXPECT_TRUE(text == "Der Server ist nicht erreichbar – neuer Versuch läuft..." ||
              text == "The server is not reachable – still trying...")
      << text;
  // and it keeps trying: the splash stays
  EXPECT_TRUE(program_->window("splash").has_value());
}

TEST_F(MainWindowGui, TheMainWindowShowsTheThemeColourBeforeItsPageHasPainted) {
  if (!have_program("import") || !have_program("xwininfo") || !have_program("curl"))
    GTEST_SKIP() << "needs ImageMagick's import, xwininfo and curl";
  // The login goes to the local server on its fixed port 8990. Another program on this
  // machine (a Brevalon in use) may hold that port: the login would be its.
  std::string launch;  // the program's line on its local server
  ASSERT_TRUE(wait_until(
      [&] {
        const std::string out = program_->output();
        for (const char* said : {"Local server started on port 8990", "Failed to start local server"})
          if (const auto at = out.find(said); at != std::string::npos) launch = out.substr(at, out.find('\n', at) - at);
        return !launch.empty();
      },
      30s))
      << "the program did not say whether its local server started:\n"
      << program_->output();
  if (launch != "Local server started on port 8990")
    GTEST_SKIP() << "the login needs port 8990, which another program on this machine holds (\"" << launch
                 << "\"): end that program to run this test";
  // A captured login shows the main window (the backend of this build is away).
  ASSERT_TRUE(wait_until(
      [] {
        return run_output("curl -s -o /dev/null -w '%{http_code}' 'http://127.0.0.1:8990/auth/callback?token=gui'") ==
               "200";
      },
      20s))
      << "the local server did not take the login";
  std::optional<XWindow> main;
  ASSERT_TRUE(wait_until([&] { return (main = main_window()) && viewable(main->id); }, 10s));
  // From the moment the window can be seen it is dark: its own theme colour
  // (#0b0a0a) until the page paints, then the page's waiting screen (#0f0e0d)
  // fading into the first screen, and the connection cover (#0f0e0d, the
  // backend is away) fading in over it; never the X server's black or a light
  // frame. Sampled near the top, where all of these are plain background.
  const auto sample = [&] {
    const std::string out = run_output("import -window " + main->id + " -crop 1x1+" + std::to_string(main->width / 2) +
                                       "+8 -depth 8 txt:-");
    int r = -1, g = -1, b = -1;
    const auto at = out.find("0,0: (");
    if (at != std::string::npos) std::sscanf(out.c_str() + at, "0,0: (%d,%d,%d)", &r, &g, &b);
    return std::array<int, 3>{r, g, b};
  };
  const auto dark = [](const std::array<int, 3>& p, int top) {
    return p[0] >= 0x0b && p[0] <= top && p[1] >= 0x0a && p[1] <= top && p[2] >= 0x0a && p[2] <= top;
  };
  // Until the page has settled: the waiting screen gone and the cover's fade-in over. A
  // frame taken after that shows where the fades ended; a busy machine takes its time.
  // The page is asked beside the sampling, which goes on meanwhile.
  std::atomic<bool> page_settled = false;
  std::jthread asking([&](const std::stop_token& stop) {
    const std::string settled = R"(
      const cover = document.querySelector('[data-testid="connection-cover"]');
      return !document.getElementById("native-splash") && !!cover && cover.getAnimations().length === 0;)";
    while (!stop.stop_requested() && !page_settled) {
      page_settled = program_->eval("main", settled).value("ok", false);
      std::this_thread::sleep_for(100ms);
    }
  });
  std::vector<std::array<int, 3>> seen;
  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < limit) {
    const bool after_settling = page_settled;
    seen.push_back(sample());
    if (after_settling && dark(seen.back(), 0x0f)) break;
  }
  asking.request_stop();
  asking.join();
  std::string all;
  for (const auto& p : seen) {
    char hex[16];
    std::snprintf(hex, sizeof hex, " #%02x%02x%02x", p[0], p[1], p[2]);
    all += hex;
  }
  EXPECT_TRUE(page_settled) << "the page did not settle on the connection cover; frames seen:" << all;
  for (const auto& p : seen) EXPECT_TRUE(dark(p, 0x13)) << "frames seen:" << all;
  EXPECT_TRUE(dark(seen.back(), 0x0f)) << "frames seen:" << all;
}

}  // namespace
