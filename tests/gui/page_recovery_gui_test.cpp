// A page whose web process stops answering (as a media deadlock inside the web
// view leaves it) comes back by itself, signed in and with the player's saved
// session, instead of hanging the program. Runs the real program under Xvfb
// against the development backend.
#include "build_config.hpp"
#include "gui/program.hpp"
#include "tray/desktop_session.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using brevalon::testing::Program;
using namespace tray_gui;
using Clock = std::chrono::steady_clock;

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The program's web processes (its children named WebKitWebProcess), with their state letter.
std::vector<std::pair<pid_t, char>> web_processes(pid_t program) {
  std::vector<std::pair<pid_t, char>> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_file(entry.path() / "stat");
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 2, "%c %d", &state, &ppid) != 2) continue;
    if (ppid == program && stat.compare(open + 1, 15, "WebKitWebProces") == 0)
      found.emplace_back(std::stoi(name), state);
  }
  return found;
}

bool gone(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// The development backend of this build (its port), with a login for the seeded user.
// `more` (script run with the backend as `b`, before the login is printed) may print
// further "NAME value" lines.
class DevBackend {
 public:
  explicit DevBackend(const std::string& more = "") {
    const std::string url = brevalon::build::kBackendUrl;
    const std::string port = url.substr(url.rfind(':') + 1);
    log_ = fs::temp_directory_path() / ("brevalon-gui-backend-" + std::to_string(::getpid()) + ".log");
    fs::remove(log_);
    const std::string script = "import { startDevBackend } from '" + std::string(brevalon::build::kSourceDir) +
                               "/devbackend/server.mjs';\n"
                               "const b = await startDevBackend({ port: " +
                               port + ", quiet: true });\n" + more +
                               "console.log('TOKEN ' + b.store.issueToken('user_dev'));\n";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    child_ = Child({"node", "--input-type=module", "-e", script}, env, log_.string());
    wait_until([&] { return read_file(log_).find("TOKEN ") != std::string::npos || !child_.running(); }, 30s);
    const std::string out = read_file(log_);
    if (auto at = out.find("TOKEN "); at != std::string::npos) token_ = out.substr(at + 6, out.find('\n', at) - at - 6);
  }
  ~DevBackend() {
    child_.stop();
    fs::remove(log_);
  }
  const std::string& token() const { return token_; }
  // The value of a "NAME value" line the backend printed; empty when none.
  std::string printed(const std::string& name) const {
    const std::string out = read_file(log_);
    const auto at = out.find(name + " ");
    return at == std::string::npos ? "" : out.substr(at + name.size() + 1, out.find('\n', at) - at - name.size() - 1);
  }
  std::string log() const { return read_file(log_); }

 private:
  Child child_;
  fs::path log_;
  std::string token_;
};

TEST(PageRecoveryGui, AStuckPageComesBackSignedInWithThePlayersSavedSession) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run -a)";
  DevBackend backend;
  ASSERT_FALSE(backend.token().empty()) << "the development backend did not start:\n" << backend.log();
  Program program;
  ASSERT_TRUE(program.started()) << program.output();
  ASSERT_TRUE(wait_until(
      [&] { return program.window("main").value_or(nlohmann::json::object()).value("visible", false); }, 60s))
      << program.output();

  // Signed in, with a saved session: the seeded tone, paused at 2.5 s.
  const nlohmann::json session = {{"playing_id", "asset_tone"},
                                  {"audio_current_time", 2.5},
                                  {"queue", {"asset_tone"}},
                                  {"queue_index", 0},
                                  {"volume", 0.1},
                                  {"is_muted", false},
                                  {"is_playing_state", false},
                                  {"repeat_mode", "off"},
                                  {"shuffle", false},
                                  {"timestamp", 1}};
  const nlohmann::json settings = {
      {"resume_playback_on_startup", true}, {"auto_play_on_resume", false}, {"restore_queue_on_startup", true}};
  ASSERT_EQ(program.invoke("store_token", {{"token", backend.token()}}), nlohmann::json({{"ok", nullptr}}));
  ASSERT_EQ(program.invoke("store_audio_session", {{"payload", session}}), nlohmann::json({{"ok", nullptr}}));
  ASSERT_EQ(program.invoke("store_player_settings", {{"payload", settings}}), nlohmann::json({{"ok", nullptr}}));
  ASSERT_TRUE(wait_until(
      [&] { return program.eval("main", "return location.protocol !== 'about:';").value("ok", false); }, 30s));
  program.eval("main", R"(localStorage.setItem("user", JSON.stringify({ id: "user_dev", role: "USER", language: "en",
      email: "devstreamer@example.com", twitchUsername: "devstreamer", createdAt: "2024-05-01T10:00:00.000Z" }));
    location.hash = "#/assets"; location.reload(); return true;)");
  // The player shows the saved track where it stood, paused.
  const std::string restored = R"(
    const a = document.querySelector("audio"), t = document.querySelector('[data-testid="player-title"]');
    return !window.__beforeHang && !!a && !!a.getAttribute("src") && a.readyState > 0 && a.paused
      && !!t && t.textContent === "A440 Tone.wav" && Math.abs(a.currentTime - 2.5) < 0.3
      && location.hash === "#/assets";)";
  auto page_is = [&](const std::string& body) {
    return program.request({{"eval", body}, {"window", "main"}}, 3s).value("ok", false);
  };
  ASSERT_TRUE(wait_until([&] { return page_is(restored); }, 60s)) << program.output();
  ASSERT_TRUE(page_is("window.__beforeHang = true; return true;"));

  // Its web process stops answering for good.
  const auto processes = web_processes(program.pid());
  ASSERT_FALSE(processes.empty());
  for (const auto& [pid, state] : processes) ::kill(pid, SIGSTOP);
  const auto stopped = Clock::now();

  // The program notices, ends it, and loads the page again: back with the session.
  auto ended = [&] {
    for (const auto& [pid, state] : processes)
      if (!gone(pid)) return false;
    return true;
  };
  const bool noticed = wait_until(ended, 90s);
  const auto noticed_after = Clock::now() - stopped;
  for (const auto& [pid, state] : processes) ::kill(pid, SIGCONT);  // none left, unless the test failed
  ASSERT_TRUE(noticed) << program.output();
  ASSERT_TRUE(wait_until([&] { return page_is(restored); }, 60s)) << program.output();
  const auto back_after = Clock::now() - stopped;
  EXPECT_NE(program.output().find("the page of window \"main\" stopped answering"), std::string::npos);
  std::printf("web process stopped: ended after %.1f s, page back with its session after %.1f s\n",
              std::chrono::duration<double>(noticed_after).count(), std::chrono::duration<double>(back_after).count());
}

// What was playing when the page stopped answering plays on when it comes back,
// from where the last save saw it, whatever the start-up settings say.
TEST(PageRecoveryGui, AStuckPageThatPlayedComesBackPlaying) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run -a)";
  if (!have_program("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  DevBackend backend("console.log('TONE ' + b.store.addTones({ names: ['Long Tone.wav'], seconds: 300 }).ids[0]);\n");
  const std::string tone = backend.printed("TONE");
  ASSERT_FALSE(backend.token().empty() || tone.empty()) << "the development backend did not start:\n" << backend.log();
  Program program;
  ASSERT_TRUE(program.started()) << program.output();
  ASSERT_TRUE(wait_until(
      [&] { return program.window("main").value_or(nlohmann::json::object()).value("visible", false); }, 60s))
      << program.output();

  // A start loads the saved track paused (auto-play off).
  const nlohmann::json session = {
      {"playing_id", tone}, {"audio_current_time", 1.0}, {"queue", {tone}},      {"queue_index", 0}, {"volume", 0.1},
      {"is_muted", false},  {"is_playing_state", false}, {"repeat_mode", "off"}, {"shuffle", false}, {"timestamp", 1}};
  const nlohmann::json settings = {
      {"resume_playback_on_startup", true}, {"auto_play_on_resume", false}, {"restore_queue_on_startup", true}};
  ASSERT_EQ(program.invoke("store_token", {{"token", backend.token()}}), nlohmann::json({{"ok", nullptr}}));
  ASSERT_EQ(program.invoke("store_audio_session", {{"payload", session}}), nlohmann::json({{"ok", nullptr}}));
  ASSERT_EQ(program.invoke("store_player_settings", {{"payload", settings}}), nlohmann::json({{"ok", nullptr}}));
  ASSERT_TRUE(wait_until(
      [&] { return program.eval("main", "return location.protocol !== 'about:';").value("ok", false); }, 30s));
  program.eval("main", R"(localStorage.setItem("user", JSON.stringify({ id: "user_dev", role: "USER", language: "en",
      email: "devstreamer@example.com", twitchUsername: "devstreamer", createdAt: "2024-05-01T10:00:00.000Z" }));
    location.hash = "#/assets"; location.reload(); return true;)");
  auto page = [&](const std::string& body) {
    return program.request({{"eval", body}, {"window", "main"}}, 3s).value("ok", nlohmann::json());
  };
  const std::string shown =
      R"(const a = document.querySelector("audio"), t = document.querySelector('[data-testid="player-title"]');
    return !!a && !!t && t.textContent === "Long Tone.wav" && a.readyState > 0)";
  ASSERT_TRUE(wait_until([&] { return page(shown + " && a.paused;") == true; }, 60s)) << program.output();

  // The streamer presses Play, and the track plays past the next periodic save.
  const nlohmann::json at =
      page(R"(const r = document.querySelector('[data-testid="player-play"]').getBoundingClientRect();
    return [Math.round(screenX + r.left + r.width / 2), Math.round(screenY + r.top + r.height / 2)];)");
  ASSERT_TRUE(at.is_array()) << at.dump();
  click_at(at[0].get<int>(), at[1].get<int>(), 1);
  nlohmann::json saved;
  ASSERT_TRUE(wait_until(
      [&] {
        saved = program.invoke("load_audio_session").value("ok", nlohmann::json());
        return saved.is_object() && saved.value("is_playing_state", false) &&
               saved.value("audio_current_time", 0.0) > 3;
      },
      60s))
      << saved.dump() << program.output();
  ASSERT_TRUE(page("window.__beforeHang = true; return true;") == true);

  // Its web process stops answering for good; the program brings the page back.
  const auto processes = web_processes(program.pid());
  ASSERT_FALSE(processes.empty());
  for (const auto& [pid, state] : processes) ::kill(pid, SIGSTOP);
  auto ended = [&] {
    for (const auto& [pid, state] : processes)
      if (!gone(pid)) return false;
    return true;
  };
  const bool noticed = wait_until(ended, 90s);
  for (const auto& [pid, state] : processes) ::kill(pid, SIGCONT);
  ASSERT_TRUE(noticed) << program.output();
  saved = program.invoke("load_audio_session").value("ok", nlohmann::json());

  // Back, and playing on from the last saved position.
  ASSERT_TRUE(wait_until(
      [&] {
        return page(shown + " && !window.__beforeHang && !a.paused && a.currentTime > " +
                    std::to_string(saved.value("audio_current_time", 0.0) + 0.5) + ";") == true;
      },
      60s))
      << saved.dump()
      << page("const a = document.querySelector('audio'); return a && [a.paused, a.currentTime, a.src];")
      << program.output();
}

}  // namespace
