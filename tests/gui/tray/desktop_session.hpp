// A small desktop session for the tray tests, on the X display the tests run
// in (xvfb-run -a): a private D-Bus session bus, temporary HOME and XDG
// directories, optional window manager and XEmbed tray host, the program as a
// child process, and X queries through xwininfo and xdotool.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tray_gui {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A command's standard output; *ok tells whether it exited with 0.
inline std::string run_output(const std::string& cmd, bool* ok = nullptr) {
  std::string out;
  int status = -1;
  if (FILE* p = ::popen((cmd + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    status = ::pclose(p);
  }
  if (ok) *ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

inline bool have_program(const std::string& name) { return !run_output("command -v " + name).empty(); }

inline bool wait_until(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 15s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (cond()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return cond();
}

// A child process we started; stopped by its own id.
class Child {
 public:
  Child() = default;
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        const std::string& log_file = "/dev/null") {
    std::vector<char*> a, e;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (posix_spawnp(&pid_, a[0], &fa, nullptr, a.data(), e.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Child(Child&& o) noexcept : pid_(std::exchange(o.pid_, -1)), status_(o.status_) {}
  Child& operator=(Child&& o) noexcept {
    stop();
    pid_ = std::exchange(o.pid_, -1);
    status_ = o.status_;
    return *this;
  }
  ~Child() { stop(); }

  pid_t pid() const { return pid_; }
  bool running() {
    if (pid_ <= 0 || status_) return false;
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      status_ = st;
      return false;
    }
    return true;
  }
  // The exit code once the child has ended by itself, within the timeout.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = 10s) {
    if (!wait_until([&] { return !running(); }, timeout) || !status_) return std::nullopt;
    return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
  }
  void stop() {
    if (!running()) return;
    ::kill(pid_, SIGTERM);
    if (!wait_exit(5s)) {
      ::kill(pid_, SIGKILL);
      wait_exit(5s);
    }
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Temporary HOME/XDG directories, a private session bus, and the environment
// for every child of the session.
class Session {
 public:
  Session() {
    root_ = fs::temp_directory_path() /
            ("brevalon-tray-gui-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    fs::remove_all(root_);
    for (const char* d : {"home", "data", "config", "cache", "runtime"}) fs::create_directories(root_ / d);
    fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    // A bus with no service files: nothing gets activated on it behind our back.
    const fs::path conf = root_ / "bus.conf";
    std::ofstream(conf) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:path=" +
                               (root_ / "bus").string() +
                               "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                               "<allow own=\"*\"/></policy></busconfig>\n";
    bus_address_ = "unix:path=" + (root_ / "bus").string();
    bus_ = Child({"dbus-daemon", "--config-file=" + conf.string(), "--nofork", "--nopidfile"}, base_env(), log("dbus"));
    wait_until([&] { return fs::exists(root_ / "bus"); }, 10s);
  }
  ~Session() {
    children_.clear();
    bus_.stop();
    if (::testing::Test::HasFailure()) {
      for (const auto& f : fs::directory_iterator(root_))
        if (f.path().extension() == ".log") {
          std::ifstream in(f.path());
          std::stringstream text;
          text << in.rdbuf();
          std::fprintf(stderr, "--- %s\n%s\n", f.path().filename().c_str(), text.str().c_str());
        }
    }
    // The web view's helper processes may still write their caches for a
    // moment after the program has ended.
    std::error_code ec;
    for (int i = 0; i < 50 && (fs::remove_all(root_, ec), fs::exists(root_)); ++i) std::this_thread::sleep_for(100ms);
  }

  const fs::path& root() const { return root_; }
  const std::string& bus_address() const { return bus_address_; }
  fs::path runtime_dir() const { return root_ / "runtime"; }
  std::string log(const std::string& name) const { return (root_ / (name + ".log")).string(); }

  std::vector<std::string> env() const {
    auto e = base_env();
    e.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_address_);
    return e;
  }

  // Starts a helper (window manager, tray host) for the session's lifetime.
  Child& start(const std::vector<std::string>& argv) {
    children_.emplace_back(argv, env(), log(argv[0]));
    return children_.back();
  }

 private:
  static int& counter() {
    static int c = 0;
    return c;
  }
  std::vector<std::string> base_env() const {
    std::vector<std::string> e;
    for (const char* keep : {"PATH", "DISPLAY", "XAUTHORITY", "LANG"})
      if (const char* v = std::getenv(keep)) e.push_back(std::string(keep) + "=" + v);
    e.push_back("HOME=" + (root_ / "home").string());
    e.push_back("XDG_DATA_HOME=" + (root_ / "data").string());
    e.push_back("XDG_CONFIG_HOME=" + (root_ / "config").string());
    e.push_back("XDG_CACHE_HOME=" + (root_ / "cache").string());
    e.push_back("XDG_RUNTIME_DIR=" + (root_ / "runtime").string());
    e.emplace_back("NO_AT_BRIDGE=1");
    e.emplace_back("GTK_A11Y=none");
    return e;
  }

  fs::path root_;
  std::string bus_address_;
  Child bus_;
  std::list<Child> children_;  // stable references for start()
};

// --- X queries ---

struct XWindow {
  std::string id;
  std::string name;
  int width = 0, height = 0;
  int x = 0, y = 0;  // absolute
};

// Every window in the tree whose line matches name_pattern (a regex on the quoted name).
// A walk of the window tree fails outright when a window goes away during it
// (as the tray host's do when it stops), so a failed walk is taken again.
inline std::vector<XWindow> find_windows(const std::string& name_pattern) {
  std::vector<XWindow> out;
  std::string listing;
  for (int attempt = 0; attempt < 20; ++attempt) {
    bool ok = false;
    listing = run_output("xwininfo -root -tree", &ok);
    if (ok) break;
    std::this_thread::sleep_for(20ms);
  }
  std::istringstream tree(listing);
  static const std::regex line_re(
      R"re(^\s*(0x[0-9a-f]+) "([^"]*)".*\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$)re");
  const std::regex name_re(name_pattern);
  std::string line;
  while (std::getline(tree, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, line_re) || !std::regex_match(m[2].str(), name_re)) continue;
    out.push_back({m[1], m[2], std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6])});
  }
  return out;
}

inline bool viewable(const std::string& id) {
  return run_output("xwininfo -id " + id).find("IsViewable") != std::string::npos;
}

// Any window of the program (the splash shows first; "main" starts hidden and
// has no X window until it is first shown).
inline bool program_window_exists() { return !find_windows("^Brevalon$").empty(); }

// The program's main window: titled "Brevalon" and wider than the splash.
inline std::optional<XWindow> main_window() {
  for (auto& w : find_windows("^Brevalon$"))
    if (w.width >= 800) return w;
  return std::nullopt;
}

// The tray icon's window inside an XEmbed tray host: a child named after the
// program, about the tray's icon size, mapped.
inline std::optional<XWindow> embedded_icon() {
  for (auto& w : find_windows("^brevalon-desktop$"))
    if (w.width >= 16 && w.width <= 64 && w.height >= 16 && w.height <= 64 && viewable(w.id)) return w;
  return std::nullopt;
}

// The docked icon once the tray has stopped laying it out (the panel grows
// and moves as icons dock).
inline std::optional<XWindow> settled_icon(std::chrono::milliseconds timeout = 30s) {
  std::optional<XWindow> last;
  const bool ok = wait_until(
      [&] {
        auto now = embedded_icon();
        const bool same = now && last && now->x == last->x && now->y == last->y && now->width == last->width;
        last = now;
        if (!same) std::this_thread::sleep_for(250ms);
        return same;
      },
      timeout);
  return ok ? last : std::nullopt;
}

// A popup menu of the program currently shown (mapped, override-redirect).
inline std::optional<XWindow> shown_menu() {
  for (auto& w : find_windows("^brevalon-desktop$")) {
    if (w.width < 80 || w.height < 40 || w.width >= 800) continue;
    const std::string info = run_output("xwininfo -id " + w.id);
    if (info.find("IsViewable") != std::string::npos && info.find("Override Redirect State: yes") != std::string::npos)
      return w;
  }
  return std::nullopt;
}

inline void xdo(const std::string& args) { (void)run_output("xdotool " + args); }

inline void click_at(int x, int y, int button, int repeat = 1) {
  xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
  std::this_thread::sleep_for(150ms);
  xdo("click --repeat " + std::to_string(repeat) + " --delay 40 " + std::to_string(button));
}

// Asks the window manager to close the main window, as its close button
// would, until done holds; a busy machine can lose the key to activation.
inline bool close_main_until(const std::function<bool()>& done) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto w = main_window();
    if (!w) return wait_until(done, 4s);
    xdo("windowactivate --sync " + w->id + " key --clearmodifiers alt+F4");
    if (wait_until(done, 4s)) return true;
  }
  return false;
}

}  // namespace tray_gui
