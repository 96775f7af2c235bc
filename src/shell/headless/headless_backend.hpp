// A backend without a display, for tests: windows and the tray are records,
// the "main thread" is whichever thread calls run(), and tests drive it
// through the control methods below.
#pragma once

#include "shell/backend.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace brevalon::shell {

struct HeadlessWindowState {
  WindowConfig config;
  std::string start_uri;
  bool visible = false;
  bool destroyed = false;
  bool page_loading = false;  // the page has been asked to load
  bool reports_first_paint = false;
  int focus_count = 0;
  int show_count = 0;
  int hide_count = 0;
  bool fail_visibility_query = false;  // makes is_visible() fail
  bool fail_show = false;              // makes show() fail
  std::vector<std::string> scripts;    // scripts evaluated in the page
};

struct HeadlessReply {
  bool ok = false;
  std::string json;   // the value as JSON text when ok
  std::string error;  // the error text otherwise
  // "ok:<json>" or "err:<text>", for compact expectations.
  std::string str() const { return ok ? "ok:" + json : "err:" + error; }
};

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend();
  ~HeadlessBackend() override;

  // --- Backend ---
  std::string name() const override { return "headless"; }
  Status init(BackendHost& host) override;
  int run(std::function<void()> on_ready) override;
  void post(std::function<void()> fn) override;
  bool on_main_thread() const override;
  void quit(int code) override;
  Result<std::unique_ptr<NativeWindow>> create_window(const WindowConfig& config, const WindowInit& init) override;
  Result<std::unique_ptr<NativeTray>> create_tray(const TrayConfig& config) override;

  // --- control, from any thread ---
  // Waits until the loop has run on_ready (setup included).
  bool wait_ready(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Runs fn on the main thread and waits for it.
  void run_sync(std::function<void()> fn);
  // Waits until every task queued to the main thread so far has run.
  void flush();
  std::optional<HeadlessWindowState> window(const std::string& label);
  void set_visibility_query_fails(const std::string& label, bool fails);
  void set_show_fails(const std::string& label, bool fails);
  // Simulates the user: a close request, a tray event, a menu click.
  void request_close(const std::string& label);
  // The window's page reports its first paint (as the web view's would).
  void page_painted(const std::string& label);
  void tray_event(const TrayIconEvent& event);
  void menu_click(const std::string& id);
  std::vector<MenuItemSpec> tray_menu();
  bool tray_created() const;
  // Whether a tray host shows the icon (true unless told otherwise).
  void set_tray_embedded(bool embedded);
  // Makes attaching a menu to the tray fail.
  void set_tray_menu_fails(bool fails);
  // A bridge call as the page in a window would make it.
  std::future<HeadlessReply> invoke(const std::string& label, const std::string& command, InvokeBody body,
                                    bool app_origin = true, bool valid_secret = true);
  // The per-run secret of the bridge (what the injected script holds).
  std::string bridge_secret() const;
  // Whether run() has returned, and with which code.
  std::optional<int> exit_code() const;

  // The instance the most recent create_platform_backend() made (tests that run
  // the real run_application use it).
  static HeadlessBackend* latest();

 private:
  friend class HeadlessWindow;
  friend class HeadlessTray;
  BackendHost* host_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;
  bool ready_ = false;
  std::optional<int> exit_code_;
  int code_ = 0;
  std::thread::id main_thread_;
  std::map<std::string, std::shared_ptr<HeadlessWindowState>> windows_;
  struct TrayState {
    bool created = false;
    bool embedded = true;
    bool fail_set_menu = false;
    std::vector<MenuItemSpec> menu;
    std::string id;
  };
  std::shared_ptr<TrayState> tray_ = std::make_shared<TrayState>();
  std::string secret_;
};

}  // namespace brevalon::shell
