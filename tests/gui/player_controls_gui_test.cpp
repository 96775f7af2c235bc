// The audio player in the program's own web view, used with a real pointer
// (xdotool under Xvfb): at 10, 50 and 90 % of a track and at two window sizes,
// each control of the player bar is what a click at its centre reaches, and
// the click does that control's job. The development backend (run with node)
// serves generated tones, which the web view plays through GStreamer.
//
// At the end, a termination signal quits the program while the track plays: the
// session it leaves holds the position at the quit.
//
// With BREVALON_GUI_SHOTS=<folder> the test also saves screenshots of the
// player page with the queue open and of the assets page while playing, at
// both sizes.
#include "build_config.hpp"
#include "gui/program.hpp"
#include "tray/desktop_session.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>

namespace {

using brevalon::testing::Program;
using nlohmann::json;
using namespace tray_gui;

// Long enough that a track sought to 90 % plays on through the checks made there,
// however slowly a busy machine answers them.
constexpr double kTrackS = 300;
constexpr std::array<const char*, 3> kNames = {"Track A.wav", "Track B.wav", "Track C.wav"};

// What the player page offers besides the bar (the first of each kind).
constexpr const char* kPageControls[] = {
    R"([data-testid="playlist-sidebar"] nav button)",
    R"([data-testid="create-playlist"])",
    R"([data-testid="audio-search"])",
    R"([data-testid="genre-filter"])",
    R"([data-testid="favorites-filter"])",
    R"([data-testid="player-page"] [data-value="list"])",
    R"([data-testid="player-page"] [data-value="grid"])",
    R"([data-testid="queue-toggle"])",
    R"([data-testid="audio-card"] [data-testid="entry-play"])",
    R"([data-testid="audio-card"] [data-testid="entry-favorite"])",
    R"([data-testid="audio-card"] [data-testid="entry-queue"])",
    R"([data-testid="audio-card"] [data-testid="entry-playlist"])",
    R"([data-testid="queue-close"])",
    R"([data-testid="queue-entry"])",
};

// The port of the compiled backend when it is the local development backend.
std::string dev_backend_port() {
  static const std::regex local(R"(^https://localhost:(\d+)$)");
  std::smatch m;
  const std::string url = brevalon::build::kBackendUrl;
  return std::regex_match(url, m, local) ? m[1].str() : "";
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }  // for texts without quotes

// A POST to the backend's test controls; null when it fails.
json control(const std::string& path, const json& body = json::object()) {
  bool ok = false;
  const std::string out = run_output(std::string("curl -sf --max-time 10 --cacert ") + brevalon::build::kSourceDir +
                                         "/devbackend/certs/ca.pem -X POST -H 'Content-Type: application/json' -d " +
                                         quoted(body.dump()) + " " + brevalon::build::kBackendUrl + "/__test" + path,
                                     &ok);
  return ok ? json::parse(out, nullptr, false) : json();
}

class PlayerGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY") || dev_backend_port().empty() || !have_program("node") || !have_program("xdotool") ||
        !have_program("curl"))
      return;
    std::vector<std::string> env;
    for (const char* keep : {"PATH", "HOME", "LANG"})
      if (const char* v = std::getenv(keep)) env.emplace_back(std::string(keep) + "=" + v);
    env.push_back("PORT=" + dev_backend_port());
    env.emplace_back("DEV_BACKEND_TEST_CONTROL=1");
    backend_ = new Child({"node", std::string(brevalon::build::kSourceDir) + "/devbackend/server.mjs"}, env);
    if (!wait_until([] { return !control("/health", {{"status", 200}}).is_null(); }, 20s)) return;
    program_ = new Program();
  }
  static void TearDownTestSuite() {
    delete program_;
    program_ = nullptr;
    delete backend_;
    backend_ = nullptr;
  }
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run -a)";
    if (dev_backend_port().empty()) GTEST_SKIP() << "needs a build against the local development backend";
    for (const char* tool : {"node", "xdotool", "curl"})
      if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed";
    ASSERT_TRUE(backend_ && backend_->running()) << "the development backend did not start";
    ASSERT_TRUE(program_ && program_->started()) << (program_ ? program_->output() : "");
  }

  // The result of an async function body run in the main window's page (null on failure).
  static json page(const std::string& body) {
    const json r = program_->eval("main", body);
    return r.contains("ok") ? r["ok"] : json();
  }
  // Polls the body until it gives something other than null or false.
  static json until(const std::string& body, std::chrono::seconds limit = 20s) {
    json v;
    wait_until(
        [&] {
          v = page(body);
          return !v.is_null() && v != false;
        },
        limit);
    return v;
  }

  // What the player shows; `landed` is where the element's last seek took it (`seeks`
  // counts them) and `from` where the file in it started playing, which stay true
  // however late they are read.
  static json state() {
    return page(R"(const a = document.querySelector('audio');
      if (!a.e2eSeeks) {
        a.e2eSeeks = [];
        a.addEventListener('seeked', () => a.e2eSeeks.push(a.currentTime));
      }
      return { time: a.currentTime, paused: a.paused, src: a.src, ready: a.readyState >= 2,
        seeks: a.e2eSeeks.length, landed: a.e2eSeeks.at(-1) ?? null, from: a.played.length ? a.played.start(0) : null,
        label: document.querySelector('[data-testid="player-play"]').getAttribute('aria-label'),
        title: document.querySelector('[data-testid="player-title"]').textContent,
        shuffle: localStorage.getItem('audioShuffle'), repeat: localStorage.getItem('audioRepeatMode') };)");
  }
  // The player's state, once the page answers.
  static json seen() {
    return until_state([](const json&) { return true; });
  }
  // Polls the player's state until `pred` holds; the last state seen.
  static json until_state(const std::function<bool(const json&)>& pred, std::chrono::seconds limit = 20s) {
    json s;
    wait_until(
        [&] {
          s = state();
          return s.is_object() && pred(s);
        },
        limit);
    return s;
  }

  // For the element `find` (a script expression): null when a point at its centre
  // reaches it, else a description of what the point reaches instead.
  static json hit_at_centre(const std::string& find) {
    return page("const el = " + find + R"(; if (!el) return 'no element';
      const r = el.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      if (hit && el.contains(hit)) return null;
      return hit ? (hit.tagName + ' ' + (hit.dataset.testid || '') + ' ' + hit.className) : 'nothing';)");
  }

  // A real click at a point of the element `find`: (fx, fy) of its box.
  static void click(const std::string& find, double fx = 0.5, double fy = 0.5) {
    const json at = page("const el = " + find + "; if (!el) return null; const r = el.getBoundingClientRect();" +
                         "return [Math.round(screenX + r.left + r.width * " + std::to_string(fx) +
                         "), Math.round(screenY + r.top + r.height * " + std::to_string(fy) + ")];");
    ASSERT_TRUE(at.is_array()) << "nothing to click: " << find;
    click_at(at[0].get<int>(), at[1].get<int>(), 1);
  }

  static std::string bar(const std::string& test_id) {
    return "document.querySelector('[data-testid=\"player-bar\"] [data-testid=\"" + test_id + "\"]')";
  }

  // A click at `at` of the bar's waveform; waits until `title` plays on from there.
  static json seek_bar(double at, const std::string& title) {
    const int seeks = seen()["seeks"].get<int>();
    click(bar("waveform"), at);
    return until_state([&](const json& s) {
      return s["title"] == title && !s["paused"].get<bool>() && s["seeks"] > seeks && s["landed"].is_number() &&
             std::abs(s["landed"].get<double>() - at * kTrackS) < 1.5;
    });
  }

  // Waits until `title` plays from a file other than `old_src`.
  static json wait_for_track(const std::string& title, const json& old_src = "") {
    return until_state([&](const json& s) {
      return s["title"] == title && !s["paused"].get<bool>() && s["ready"].get<bool>() && s["src"] != old_src &&
             s["from"].is_number();
    });
  }

  static void resize(int width, int height) {
    auto w = main_window();
    ASSERT_TRUE(w) << "no main window";
    xdo("windowmove " + w->id + " 0 0");
    xdo("windowsize " + w->id + " " + std::to_string(width) + " " + std::to_string(height));
    ASSERT_EQ(
        until("return innerWidth === " + std::to_string(width) + " && innerHeight === " + std::to_string(height) + ";"),
        true)
        << page("return [innerWidth, innerHeight];").dump();
  }

  static void screenshot(const std::string& name) {
    const char* dir = std::getenv("BREVALON_GUI_SHOTS");
    if (!dir) return;
    std::this_thread::sleep_for(500ms);  // the last frame on the display
    if (auto w = main_window()) (void)run_output("import -window " + w->id + " " + dir + "/" + name + ".png");
  }

  static Child* backend_;
  static Program* program_;
};
Child* PlayerGui::backend_ = nullptr;
Program* PlayerGui::program_ = nullptr;

TEST_F(PlayerGui, EveryControlTakesARealClickWhereverTheTrackStands) {
  const json tones = control("/tones", {{"names", kNames}, {"seconds", kTrackS}, {"playlist", "Click Test"}});
  ASSERT_TRUE(tones.is_object()) << "the backend added no tones";
  const json token = control("/token");
  ASSERT_TRUE(token.is_object());
  ASSERT_TRUE(wait_until(
      [] {
        auto w = program_->window("main");
        return w && w->value("visible", false);
      },
      45s));
  ASSERT_EQ(program_->invoke("store_token", {{"token", token["token"]}}), json({{"ok", nullptr}}));
  page("location.reload(); return true;");
  ASSERT_EQ(until("return location.hash === '#/projects';", 45s), true) << program_->output();
  page("location.hash = '#/player'; return true;");
  const std::string playlist =
      "[...document.querySelectorAll('[data-testid=\"playlist-entry\"]')].find((e) => e.textContent.includes('Click "
      "Test'))";
  ASSERT_EQ(until("return !!(" + playlist + ");", 45s), true)
      << page("return location.href + ' ' + document.body.innerText.slice(0, 400);") << program_->output();
  resize(1400, 900);

  click(playlist);
  ASSERT_EQ(until("return !!document.querySelector('[data-testid=\"play-all\"]');"), true);
  click("document.querySelector('[data-testid=\"play-all\"]')");
  const json first = wait_for_track(kNames[0]);
  ASSERT_EQ(first["title"], kNames[0]) << first.dump();
  click(bar("player-next"));
  ASSERT_EQ(wait_for_track(kNames[1], first["src"])["title"], kNames[1]);

  for (const auto& [width, height] : {std::pair{1400, 900}, std::pair{1024, 700}}) {
    resize(width, height);
    for (const double at : {0.1, 0.5, 0.9}) {
      const std::string where = std::to_string(width) + "x" + std::to_string(height) + " at " +
                                std::to_string(static_cast<int>(at * 100)) + " %";
      ASSERT_EQ(seek_bar(at, kNames[1])["title"], kNames[1]) << where;
      for (const char* control : {"player-previous", "player-play", "player-next", "player-shuffle", "player-repeat"})
        EXPECT_EQ(hit_at_centre(bar(control)), json()) << control << " " << where;

      // Paused where it stood: no earlier than before the click, no later than the
      // track can have played on until the pause was seen.
      const auto asked = std::chrono::steady_clock::now();
      const double stood = seen()["time"].get<double>();
      click(bar("player-play"));
      json s = until_state([](const json& s) { return s["paused"].get<bool>(); });
      const std::chrono::duration<double> since = std::chrono::steady_clock::now() - asked;
      EXPECT_TRUE(s["paused"].get<bool>()) << "pause " << where << ": " << s.dump();
      EXPECT_GE(s["time"].get<double>(), stood - 0.25) << "paused where it stood " << where;
      EXPECT_LE(s["time"].get<double>(), stood + since.count() + 0.25) << "paused where it stood " << where;
      EXPECT_EQ(s["label"], "Play") << where;
      click(bar("player-play"));
      s = until_state([](const json& s) { return !s["paused"].get<bool>(); });
      ASSERT_FALSE(s["paused"].get<bool>()) << "play " << where;

      json before = seek_bar(at, kNames[1]);
      click(bar("player-next"));
      s = wait_for_track(kNames[2], before["src"]);
      ASSERT_EQ(s["title"], kNames[2]) << "next " << where << ": " << s.dump();
      EXPECT_LT(s["from"].get<double>(), 2) << "the next track from its start " << where << ": " << s.dump();
      before = seek_bar(at, kNames[2]);
      click(bar("player-previous"));
      s = wait_for_track(kNames[1], before["src"]);
      ASSERT_EQ(s["title"], kNames[1]) << "previous " << where << ": " << s.dump();
      EXPECT_LT(s["from"].get<double>(), 2) << "the previous track from its start " << where << ": " << s.dump();

      seek_bar(at, kNames[1]);
      for (const std::string shuffle : {"true", "false"}) {
        click(bar("player-shuffle"));
        s = until_state([&](const json& s) { return s["shuffle"] == shuffle; }, 5s);
        EXPECT_EQ(s["shuffle"], shuffle) << where;
        EXPECT_GT(s["time"].get<double>(), at * kTrackS - 1) << "shuffle leaves the position alone " << where;
      }
      seek_bar(at, kNames[1]);
      for (const std::string mode : {"all", "one", "off"}) {
        click(bar("player-repeat"));
        s = until_state([&](const json& s) { return s["repeat"] == mode; }, 5s);
        EXPECT_EQ(s["repeat"], mode) << where;
        EXPECT_GT(s["time"].get<double>(), at * kTrackS - 1) << "repeat leaves the position alone " << where;
      }
    }
    // The track plays on through the page's checks and the next size's first seek.
    seek_bar(0.1, kNames[1]);

    // The library with the queue open: every control of the page stays reachable (and
    // what a streamer sees goes to the screenshots, with the assets page while playing).
    click("document.querySelector('[data-testid=\"playlist-sidebar\"] nav button')");
    ASSERT_EQ(until("return !!document.querySelector('[data-testid=\"audio-card\"]');"), true);
    click("document.querySelector('[data-testid=\"queue-toggle\"]')");
    ASSERT_EQ(until("return !!document.querySelector('[data-testid=\"queue-panel\"]');"), true);
    for (const char* control : kPageControls)
      EXPECT_EQ(hit_at_centre(std::string("document.querySelector('") + control + "')"), json())
          << control << " at " << width << "x" << height << " with the queue open";
    screenshot("player-queue-" + std::to_string(width) + "x" + std::to_string(height));
    click("document.querySelector('[data-testid=\"queue-toggle\"]')");
    ASSERT_EQ(until("return !document.querySelector('[data-testid=\"queue-panel\"]');"), true);
    if (std::getenv("BREVALON_GUI_SHOTS")) {
      page("location.hash = '#/assets'; return true;");
      until("return !!document.querySelector('[data-testid=\"asset-row\"]');");
      screenshot("assets-playing-" + std::to_string(width) + "x" + std::to_string(height));
      page("location.hash = '#/player'; return true;");
      until("return !!document.querySelector('[data-testid=\"queue-toggle\"]');");
    }
  }

  // A quit (here the system's termination signal) saves where the track stands,
  // not where the last save (the pause) saw it.
  seek_bar(0.25, kNames[1]);
  click(bar("player-play"));
  const json paused = until_state([](const json& s) { return s["paused"].get<bool>(); });
  ASSERT_TRUE(paused["paused"].get<bool>());
  click(bar("player-play"));
  ASSERT_FALSE(until_state([](const json& s) { return !s["paused"].get<bool>(); })["paused"].get<bool>());
  const double played_on = paused["time"].get<double>() + 2.5;
  const json playing = until_state([&](const json& s) { return s["time"].get<double>() > played_on; }, 30s);
  ASSERT_GT(playing["time"].get<double>(), played_on) << "the track did not play on: " << playing.dump();
  const auto read = std::chrono::steady_clock::now();
  const double at_quit = seen()["time"].get<double>();
  program_->stop();
  const std::chrono::duration<double> until_quit = std::chrono::steady_clock::now() - read;
  std::ifstream in(program_->home() / "data" / "com.brevalon.desktop" / "audio.dat");
  const json stored = json::parse(in, nullptr, false);
  ASSERT_TRUE(stored.is_object() && stored["audio_session"].is_string()) << stored.dump();
  const json session = json::parse(stored["audio_session"].get<std::string>());
  EXPECT_GT(session["audio_current_time"].get<double>(), paused["time"].get<double>() + 2) << session.dump();
  // Where it stood at the quit: at least where it was last seen, at most as far as it
  // can have played on until the program had ended.
  EXPECT_GE(session["audio_current_time"].get<double>(), at_quit - 0.25) << session.dump();
  EXPECT_LE(session["audio_current_time"].get<double>(), at_quit + until_quit.count() + 0.25) << session.dump();
}

}  // namespace
