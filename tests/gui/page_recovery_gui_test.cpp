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
class DevBackend {
 public:
  DevBackend() {
    const std::string url = brevalon::build::kBackendUrl;
    const std::string port = url.substr(url.rfind(':') + 1);
    log_ = fs::temp_directory_path() / ("brevalon-gui-backend-" + std::to_string(::getpid()) + ".log");
    fs::remove(log_);
    const std::string script = "import { startDevBackend } from '" + std::string(brevalon::build::kSourceDir) +
                               "/devbackend/server.mjs';\n"
                               "const b = await startDevBackend({ port: " +
                               port +
                               ", quiet: true });\n"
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

}  // namespace
