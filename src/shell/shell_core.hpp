// Internal: the running application behind every AppHandle.
#pragma once

#include "shell/app.hpp"
#include "shell/assets.hpp"
#include "shell/backend.hpp"
#include "shell/config.hpp"
#include "shell/invoke.hpp"
#include "shell/page_watch.hpp"
#include "shell/plugin.hpp"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace brevalon::shell {

class ShellCore : public BackendHost, public std::enable_shared_from_this<ShellCore> {
 public:
  ShellCore(AppConfig config, std::unique_ptr<Backend> backend, std::size_t runtime_threads);
  ~ShellCore() override;

  const AppConfig& config() const { return config_; }
  rt::Runtime& runtime() { return *runtime_; }
  Backend& backend() { return *backend_; }
  AppHandle handle() { return AppHandle(shared_from_this()); }
  const std::string& bridge_secret() const { return secret_; }

  // Set up by the builder before run().
  void add_plugin(std::type_index type, std::shared_ptr<Plugin> plugin, std::shared_ptr<void> erased);
  void set_command_handler(CommandHandler handler) { command_handler_ = std::move(handler); }
  void set_setup_hook(std::function<Status(const AppHandle&)> hook) { setup_hook_ = std::move(hook); }
  Result<int> run(const std::function<void(const AppHandle&)>& on_built);
  // After the loop and the runtime have ended: drops windows, tray and state.
  void teardown();

  // Routing of one bridge call (any transport, already authenticated as to
  // its caller); runs on any thread.
  void route(Invocation invocation);

  // --- used through the handles ---
  bool has_window(std::string_view label);
  Status window_op(std::string_view label, std::function<Status(NativeWindow&)> op);
  Result<bool> window_visible(std::string_view label);
  void add_window_handler(std::string_view label, std::function<void(const WindowEvent&)> handler);
  bool has_tray(std::string_view id);
  Status tray_set_menu(std::string_view id, const Menu& menu);
  bool tray_embedded(std::string_view id);
  void add_tray_handler(std::string_view id, std::function<void(const TrayIcon&, const TrayIconEvent&)> handler);
  void add_menu_handler(std::function<void(const AppHandle&, const MenuEvent&)> handler);
  Status emit(std::string_view event, const std::string& payload_json);
  ListenerId listen(std::string event, EventCallback cb);
  void unlisten(ListenerId id);
  void manage(std::type_index type, std::shared_ptr<void> value);
  std::shared_ptr<void> state(std::type_index type);
  std::shared_ptr<void> service(std::type_index type);
  void run_on_main(std::function<void()> fn);
  // Main thread: starts the pages of hidden windows that wait for a first paint.
  void load_deferred_pages();
  bool on_main_thread() const { return backend_->on_main_thread(); }
  void exit(int code);

  // Test builds: run an async function body in a window's page; describe windows.
  void eval_in_window(const std::string& label, std::string body, std::function<void(Result<std::string>)> done);
  nlohmann::json window_states();

  // Adds a page transport that is not a window (the test host); events reach it.
  using EventSink = std::function<void(const std::string& event, const std::string& payload)>;
  ListenerId add_event_sink(EventSink sink);
  void remove_event_sink(ListenerId id);

  // --- BackendHost ---
  bool window_close_requested(const std::string& label) override;
  void window_destroyed(const std::string& label) override;
  void window_event(const std::string& label, const WindowEvent& event) override;
  void ipc_message(IpcMessage message) override;
  AssetResponse asset_request(const std::string& uri) override;
  void page_changed(const std::string& label, std::uint64_t webview_id) override;
  void page_painted(const std::string& label) override;
  void page_responsiveness(const std::string& label, bool responsive) override;
  void page_process_ended(const std::string& label) override;
  void page_dialog_opened(const std::string& label) override;
  // Main thread: what the page watch finds due (asked every kPageWatchTick).
  void check_pages();
  void tray_event(const TrayIconEvent& event) override;
  void menu_event(const MenuEvent& event) override;
  void event_loop_exiting() override;
  void end_requested() override { exit(0); }

 private:
  struct WindowEntry {
    std::unique_ptr<NativeWindow> native;
    std::vector<std::function<void(const WindowEvent&)>> handlers;
    std::uint64_t webview_id = 0;
  };

  void on_ready();
  NativeWindow* native_window(const std::string& label);
  void reload_page(const std::string& label);
  void deliver_command(Invocation invocation);
  void route_plugin(Invocation invocation);
  void reject_all_pending(const std::string& why);
  void quit_after_pages(int code);

  AppConfig config_;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<rt::Runtime> runtime_;
  AssetServer assets_;
  std::string secret_;

  std::vector<std::shared_ptr<Plugin>> plugins_;
  std::map<std::type_index, std::shared_ptr<void>> services_;
  CommandHandler command_handler_;
  std::function<Status(const AppHandle&)> setup_hook_;

  std::mutex mutex_;  // guards everything below
  std::map<std::string, WindowEntry, std::less<>> windows_;
  std::unique_ptr<NativeTray> tray_;
  std::vector<std::function<void(const TrayIcon&, const TrayIconEvent&)>> tray_handlers_;
  std::vector<std::function<void(const AppHandle&, const MenuEvent&)>> menu_handlers_;
  std::map<ListenerId, std::pair<std::string, EventCallback>> listeners_;
  std::map<ListenerId, EventSink> event_sinks_;
  std::map<std::type_index, std::shared_ptr<void>> state_;
  bool setup_done_ = false;
  bool exiting_ = false;
  bool quitting_ = false;  // the pages have been told the program quits
  std::deque<Invocation> before_setup_;
  std::vector<std::string> deferred_loads_;  // windows whose pages wait for the first paint
  PageWatch page_watch_;                     // main thread only
  std::atomic<ListenerId> next_id_{1};
  std::atomic<std::uint64_t> next_webview_id_{1};
};

}  // namespace brevalon::shell
