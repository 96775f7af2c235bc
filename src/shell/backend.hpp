// What a GUI toolkit must provide to the shell. Two implementations: GTK 3 +
// WebKitGTK for the program, and a headless one for tests. Everything here is
// called on the main thread except Backend::post and Backend::on_main_thread.
#pragma once

#include "shell/app.hpp"
#include "shell/config.hpp"
#include "shell/invoke.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brevalon::shell {

// A message that arrived on a page's bridge handler, before any check.
struct IpcMessage {
  std::string window_label;
  std::uint64_t webview_id = 0;
  std::string top_frame_uri;  // the URI of the view's top-level document
  std::string secret;         // the per-run secret the injected script adds
  std::string command;
  InvokeBody body;
  std::shared_ptr<InvokeResponder> responder;
};

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Implemented by the shell core; the backend reports to it on the main thread.
class BackendHost {
 public:
  virtual ~BackendHost() = default;
  // Returns true when the close may go ahead.
  virtual bool window_close_requested(const std::string& label) = 0;
  virtual void window_destroyed(const std::string& label) = 0;
  virtual void window_event(const std::string& label, const WindowEvent& event) = 0;
  virtual void ipc_message(IpcMessage message) = 0;
  // uri is the full request URI under the app scheme.
  virtual AssetResponse asset_request(const std::string& uri) = 0;
  // A new document started in a view: page-lifetime resources of the old one go.
  virtual void page_changed(const std::string& label, std::uint64_t webview_id) = 0;
  // A window that was asked to report it has painted its page (once).
  virtual void page_painted(const std::string& label) = 0;
  // The web view's own report on whether a window's page process answers.
  virtual void page_responsiveness(const std::string& label, bool responsive) = 0;
  // A window's page process ended: crashed, killed, or ended through end_page_process().
  virtual void page_process_ended(const std::string& label) = 0;
  // A window's page shows one of its dialogs (alert, confirm, the leave prompt),
  // during which its process answers nothing else.
  virtual void page_dialog_opened(const std::string& label) = 0;
  virtual void tray_event(const TrayIconEvent& event) = 0;
  virtual void menu_event(const MenuEvent& event) = 0;
  virtual void event_loop_exiting() = 0;
  // The system asks the program to end (a termination signal).
  virtual void end_requested() {}
};

// Per-window things the shell hands to the backend.
struct WindowInit {
  std::string app_scheme;     // custom URI scheme of the app origin, e.g. "brevalon"
  std::string start_uri;      // e.g. "brevalon://localhost/index.html"
  std::string bridge_script;  // injected into top frames before page scripts
  std::string bridge_secret;  // the per-run secret inside bridge_script
  std::string data_dir;       // web storage directory (persists between runs)
  std::string cache_dir;
  std::uint64_t webview_id = 0;
  const Image* icon = nullptr;
  // false: the page loads on load_page() or when the window is shown.
  bool load_page = true;
  // Report the page's first paint through BackendHost::page_painted.
  bool report_first_paint = false;
};

class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  virtual Status show() = 0;
  // Starts loading the page if it has not begun (see WindowInit::load_page).
  virtual void load_page() {}
  virtual Status hide() = 0;
  virtual Status set_focus() = 0;
  // Ask to close: goes through BackendHost::window_close_requested.
  virtual Status request_close() = 0;
  virtual Result<bool> is_visible() = 0;
  // Runs a script in the top frame of the window's page.
  virtual void eval_script(const std::string& js) = 0;
  // Runs the body of an async function in the page and answers with its
  // result as JSON text, or the exception's text. Used by test builds.
  // NOLINTNEXTLINE(performance-unnecessary-value-param): overrides keep the callback
  virtual void eval_async(const std::string& body, std::function<void(Result<std::string>)> done) {
    done(make_error("evaluation is not supported by this backend"));
  }
  // Asks the page whether it still answers: `answered` runs on the main thread
  // once its process has replied (never while it hangs).
  // NOLINTNEXTLINE(performance-unnecessary-value-param): overrides keep the callback
  virtual void probe_page(std::function<void()> answered) { answered(); }
  // Ends the page's web process; the end is reported through page_process_ended.
  virtual void end_page_process() {}
  // Loads the page again, in a fresh process when the old one has ended.
  virtual void reload_page() {}

  struct State {
    bool visible = false;
    int width = 0, height = 0;
    std::string title;
    bool decorated = true, resizable = true, always_on_top = false, transparent = false;
    bool first_frame = false;  // the native first frame still shows
  };
  virtual State state() = 0;
};

class NativeTray {
 public:
  virtual ~NativeTray() = default;
  virtual Status set_menu(const Menu& menu) = 0;
  // Whether a tray host shows the icon now (false when none is running).
  virtual bool is_embedded() const = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::string name() const = 0;
  // Prepares the toolkit; called on the main thread before anything else.
  virtual Status init(BackendHost& host) = 0;
  // Runs the event loop on the calling (main) thread; on_ready runs first
  // inside the loop. Returns the exit code given to quit().
  virtual int run(std::function<void()> on_ready) = 0;
  virtual void post(std::function<void()> fn) = 0;  // any thread
  virtual bool on_main_thread() const = 0;          // any thread
  virtual void quit(int code) = 0;
  virtual Result<std::unique_ptr<NativeWindow>> create_window(const WindowConfig& config, const WindowInit& init) = 0;
  virtual Result<std::unique_ptr<NativeTray>> create_tray(const TrayConfig& config) = 0;
};

// The backend the linked program uses (GTK in the program, headless in tests).
std::unique_ptr<Backend> create_platform_backend();

}  // namespace brevalon::shell
