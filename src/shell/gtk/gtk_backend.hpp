// The GTK 3 + WebKitGTK 4.1 backend of the shell. Only files in this folder
// include GTK or WebKit headers.
#pragma once

#include "platform/glib_ptr.hpp"
#include "shell/backend.hpp"

#include <deque>
#include <functional>
#include <string>
#include <thread>

using WebKitWebContext = struct _WebKitWebContext;
using WebKitWebView = struct _WebKitWebView;
using WebKitURISchemeRequest = struct _WebKitURISchemeRequest;
using gpointer = void*;
using GDBusConnection = struct _GDBusConnection;
using GtkWidget = struct _GtkWidget;

namespace brevalon::shell {

class GtkBackend : public Backend {
 public:
  GtkBackend();
  ~GtkBackend() override;

  std::string name() const override { return "gtk"; }
  Status init(BackendHost& host) override;
  int run(std::function<void()> on_ready) override;
  void post(std::function<void()> fn) override;
  bool on_main_thread() const override;
  void quit(int code) override;
  Result<std::unique_ptr<NativeWindow>> create_window(const WindowConfig& config, const WindowInit& init) override;
  Result<std::unique_ptr<NativeTray>> create_tray(const TrayConfig& config) override;

  // Internal, for the window class.
  BackendHost& host() { return *host_; }
  WebKitWebContext* web_context(const WindowInit& init);
  WebKitWebView* first_view() const { return first_view_; }
  bool first_view_composited() const { return first_view_composited_; }
  void set_first_view(WebKitWebView* v, bool composited = true) {
    first_view_ = v;
    first_view_composited_ = composited;
  }
  void host_open_external(const std::string& uri);
  // Shows a window and returns once its first frame is on the display server
  // (at most kFirstFrameWaitMs later), so that it shows during what follows.
  void show_first_frame(GtkWidget* window);
  // Runs a job posted to the main loop, after any held back by show_first_frame.
  void run_posted_job(std::function<void()> fn);
  void set_open_external(std::function<void(const std::string&)> fn) { open_external_ = std::move(fn); }

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_context_created(WebKitWebContext* ctx);

  void join_bus_lookup();

  BackendHost* host_ = nullptr;
  std::thread::id main_thread_;
  std::thread bus_lookup_;                     // finds (or starts) the session bus during start-up
  glib::Object<GDBusConnection> session_bus_;  // held, so the tray finds the same connection
  glib::Object<WebKitWebContext> context_;
  WebKitWebView* first_view_ = nullptr;
  bool first_view_composited_ = true;
  std::function<void(const std::string&)> open_external_;
  static constexpr unsigned kFirstFrameWaitMs = 1000;
  bool holding_posts_ = false;
  std::deque<std::function<void()>> held_posts_;
  bool running_ = false;
  int code_ = 0;
};

}  // namespace brevalon::shell
