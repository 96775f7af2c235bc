/*
 * Stands in for a desktop with in-memory records and a queue of functions. Window and tray objects
 * write to records that the backend owns or shares, and the control methods read those records or
 * change them to force failures. Simulated user actions and bridge calls are queued to the thread
 * inside run(), which passes them to the host. One non-recursive mutex guards the records, the
 * queue and the loop's flags, so it is released before the host or a queued function is called.
 * init() must come first, because it stores the host pointer these calls use.
 */
#include "shell/headless/headless_backend.hpp"

#include <atomic>

namespace brevalon::shell {
namespace {
std::atomic<HeadlessBackend*> g_latest{nullptr};
}

// The record is shared with the backend's map, so it outlives this object and can still be read
// after the window is destroyed. The backend is held by plain pointer and must outlive the window.
class HeadlessWindow : public NativeWindow {
 public:
  HeadlessWindow(HeadlessBackend* b, std::shared_ptr<HeadlessWindowState> s) : b_(b), s_(std::move(s)) {}
  Status show() override {
    std::lock_guard l(b_->mutex_);
    // Checked before anything is written, so a failed show leaves visible and show_count as they
    // were.
    if (s_->fail_show) return make_error("the window could not be shown");
    // A window created without loading its page starts loading it when first shown.
    s_->page_loading = true;
    s_->visible = true;
    ++s_->show_count;
    return {};
  }
  void load_page() override {
    std::lock_guard l(b_->mutex_);
    s_->page_loading = true;
  }
  Status hide() override {
    std::lock_guard l(b_->mutex_);
    s_->visible = false;
    ++s_->hide_count;
    return {};
  }
  Status set_focus() override {
    std::lock_guard l(b_->mutex_);
    ++s_->focus_count;
    return {};
  }
  Status request_close() override {
    // Copied up front because window_destroyed() destroys this object, and the label is still
    // needed as its argument.
    const std::string label = s_->config.label;
    // A refusal from the host leaves the record untouched and the window open.
    if (!b_->host_->window_close_requested(label)) return {};
    {
      std::lock_guard l(b_->mutex_);
      s_->destroyed = true;
      s_->visible = false;
    }
    b_->host_->window_destroyed(label);  // destroys this object
    return {};
  }
  Result<bool> is_visible() override {
    std::lock_guard l(b_->mutex_);
    if (s_->fail_visibility_query) return make_error("visibility query failed");
    return s_->visible;
  }
  void eval_script(const std::string& js) override {
    std::lock_guard l(b_->mutex_);
    s_->scripts.push_back(js);
  }
  State state() override {
    std::lock_guard l(b_->mutex_);
    State st;
    st.visible = s_->visible;
    st.width = s_->config.width;
    st.height = s_->config.height;
    st.title = s_->config.title;
    st.decorated = s_->config.decorations;
    st.resizable = s_->config.resizable;
    st.always_on_top = s_->config.always_on_top;
    st.transparent = s_->config.transparent;
    return st;
  }

 private:
  HeadlessBackend* b_;
  std::shared_ptr<HeadlessWindowState> s_;
};

class HeadlessTray : public NativeTray {
 public:
  explicit HeadlessTray(HeadlessBackend* b) : b_(b) {}
  Status set_menu(const Menu& menu) override {
    std::lock_guard l(b_->mutex_);
    // A forced failure returns before the assignment, so the previous menu stays in the record.
    if (b_->tray_->fail_set_menu) return make_error("the tray menu could not be attached");
    b_->tray_->menu = menu.items();
    return {};
  }
  bool is_embedded() const override {
    std::lock_guard l(b_->mutex_);
    return b_->tray_->embedded;
  }

 private:
  HeadlessBackend* b_;
};

namespace {

// Turns the one answer let through by the base class into a future's value. A second set_value
// would throw, and the base's answered flag prevents that.
class FutureResponder : public InvokeResponder {
 public:
  std::promise<HeadlessReply> promise;

 protected:
  void send_ok(std::string json_text) override { promise.set_value(HeadlessReply{true, std::move(json_text), {}}); }
  void send_error(std::string error_text) override {
    promise.set_value(HeadlessReply{false, {}, std::move(error_text)});
  }
};

}  // namespace

HeadlessBackend::HeadlessBackend() { g_latest = this; }
HeadlessBackend::~HeadlessBackend() {
  HeadlessBackend* self = this;
  // Clears the pointer only if it still names this instance: with A created before B, destroying A
  // leaves B as the latest. The exchange overwrites its first argument on failure, hence the local
  // copy.
  g_latest.compare_exchange_strong(self, nullptr);
}

HeadlessBackend* HeadlessBackend::latest() { return g_latest.load(); }

Status HeadlessBackend::init(BackendHost& host) {
  host_ = &host;
  std::lock_guard l(mutex_);
  main_thread_ = std::this_thread::get_id();
  return {};
}

int HeadlessBackend::run(std::function<void()> on_ready) {
  {
    std::lock_guard l(mutex_);
    // Replaces the thread noted by init(), in case the loop runs on another one.
    main_thread_ = std::this_thread::get_id();
  }
  // Runs before the first queued task and without the lock, so it can post tasks and create
  // windows.
  on_ready();
  {
    std::lock_guard l(mutex_);
    ready_ = true;
  }
  cv_.notify_all();
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock l(mutex_);
      cv_.wait(l, [&] { return quit_ || !queue_.empty(); });
      if (queue_.empty()) break;  // quit with nothing left to run
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
    std::unique_lock l(mutex_);
    if (quit_) {
      // Tasks queued before the quit are abandoned, as a real loop would.
      queue_.clear();
      break;
    }
  }
  std::lock_guard l(mutex_);
  // Published under the lock once the loop has ended, so a reader that sees a code knows no
  // further task will run.
  exit_code_ = code_;
  cv_.notify_all();
  return code_;
}

void HeadlessBackend::post(std::function<void()> fn) {
  {
    std::lock_guard l(mutex_);
    // Once quit has been requested the task is dropped silently, which is why run_sync() cannot
    // simply wait for its own to finish.
    if (quit_) return;
    queue_.push_back(std::move(fn));
  }
  cv_.notify_all();
}

bool HeadlessBackend::on_main_thread() const {
  std::lock_guard l(mutex_);
  return std::this_thread::get_id() == main_thread_;
}

void HeadlessBackend::quit(int code) {
  {
    std::lock_guard l(mutex_);
    // The first code wins: quit(3) followed by quit(0) makes run() return 3.
    if (quit_) return;
    quit_ = true;
    code_ = code;
  }
  cv_.notify_all();
}

Result<std::unique_ptr<NativeWindow>> HeadlessBackend::create_window(const WindowConfig& config,
                                                                     const WindowInit& init) {
  auto state = std::make_shared<HeadlessWindowState>();
  state->config = config;
  state->start_uri = init.start_uri;
  state->visible = config.visible;
  state->page_loading = init.load_page;
  state->reports_first_paint = init.report_first_paint;
  std::lock_guard l(mutex_);
  // Reusing a label replaces the map entry, while an older window object keeps writing to its own
  // record.
  windows_[config.label] = state;
  secret_ = init.bridge_secret;
  return std::unique_ptr<NativeWindow>(std::make_unique<HeadlessWindow>(this, state));
}

Result<std::unique_ptr<NativeTray>> HeadlessBackend::create_tray(const TrayConfig& config) {
  std::lock_guard l(mutex_);
  // There is one tray record per backend, so a failure or embedding flag set before this call
  // still applies to the new tray.
  tray_->created = true;
  tray_->id = config.id;
  return std::unique_ptr<NativeTray>(std::make_unique<HeadlessTray>(this));
}

bool HeadlessBackend::wait_ready(std::chrono::milliseconds timeout) {
  std::unique_lock l(mutex_);
  return cv_.wait_for(l, timeout, [&] { return ready_ || exit_code_.has_value(); }) && ready_;
}

void HeadlessBackend::run_sync(std::function<void()> fn) {
  // Queueing here would deadlock, since this thread is the one that empties the queue.
  if (on_main_thread()) {
    fn();
    return;
  }
  // Shared because std::function needs a copyable callable and a promise can only be moved.
  auto done = std::make_shared<std::promise<void>>();
  auto f = done->get_future();
  post([fn = std::move(fn), done] {
    fn();
    done->set_value();
  });
  // A loop that already ended runs nothing; do not wait for it forever.
  while (f.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    std::lock_guard l(mutex_);
    // After a quit this may return without fn having run, so fn should own what it captures rather
    // than refer to the caller's locals.
    if (quit_) return;
  }
}

void HeadlessBackend::flush() {
  // The queue is first in, first out, so once this empty task has run the earlier ones have too.
  // On the main thread it returns at once and drains nothing.
  run_sync([] {});
}

std::optional<HeadlessWindowState> HeadlessBackend::window(const std::string& label) {
  std::lock_guard l(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  // Returns a copy, so the caller can inspect it without the lock while the window goes on
  // changing.
  return *it->second;
}

void HeadlessBackend::set_visibility_query_fails(const std::string& label, bool fails) {
  std::lock_guard l(mutex_);
  if (auto it = windows_.find(label); it != windows_.end()) it->second->fail_visibility_query = fails;
}

void HeadlessBackend::set_show_fails(const std::string& label, bool fails) {
  std::lock_guard l(mutex_);
  if (auto it = windows_.find(label); it != windows_.end()) it->second->fail_show = fails;
}

void HeadlessBackend::page_painted(const std::string& label) {
  run_sync([this, label] { host_->page_painted(label); });
}

void HeadlessBackend::request_close(const std::string& label) {
  // Follows the same steps as the window's own request_close(), but finds the record by label.
  run_sync([this, label] {
    // Through the host, as a click on the window's close button would.
    if (!host_->window_close_requested(label)) return;
    {
      std::lock_guard l(mutex_);
      if (auto it = windows_.find(label); it != windows_.end()) {
        it->second->destroyed = true;
        it->second->visible = false;
      }
    }
    host_->window_destroyed(label);
  });
}

void HeadlessBackend::tray_event(const TrayIconEvent& event) {
  run_sync([this, event] { host_->tray_event(event); });
}

void HeadlessBackend::menu_click(const std::string& id) {
  run_sync([this, id] { host_->menu_event(MenuEvent{id}); });
}

std::vector<MenuItemSpec> HeadlessBackend::tray_menu() {
  std::lock_guard l(mutex_);
  return tray_->menu;
}

bool HeadlessBackend::tray_created() const {
  std::lock_guard l(mutex_);
  return tray_->created;
}

void HeadlessBackend::set_tray_menu_fails(bool fails) {
  std::lock_guard l(mutex_);
  tray_->fail_set_menu = fails;
}

void HeadlessBackend::set_tray_embedded(bool embedded) {
  std::lock_guard l(mutex_);
  tray_->embedded = embedded;
}

// Returns without waiting for the answer. If the loop has already quit, post() drops the message
// and the responder with it, and the future then reports a broken promise instead of blocking.
std::future<HeadlessReply> HeadlessBackend::invoke(const std::string& label, const std::string& command,
                                                   InvokeBody body, bool app_origin, bool valid_secret) {
  auto responder = std::make_shared<FutureResponder>();
  auto future = responder->promise.get_future();
  IpcMessage m;
  m.window_label = label;
  m.top_frame_uri = app_origin ? "brevalon://localhost/index.html" : "https://example.com/";
  m.secret = valid_secret ? bridge_secret() : std::string(64, '0');
  m.command = command;
  m.body = std::move(body);
  m.responder = responder;
  // Delivered on the main thread, like the web view's message handler.
  post([this, m = std::move(m)]() mutable { host_->ipc_message(std::move(m)); });
  return future;
}

std::string HeadlessBackend::bridge_secret() const {
  std::lock_guard l(mutex_);
  return secret_;
}

std::optional<int> HeadlessBackend::exit_code() const {
  std::lock_guard l(mutex_);
  return exit_code_;
}

// The constructor registers the instance, which is how latest() finds a backend created deep
// inside the application.
std::unique_ptr<Backend> create_platform_backend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace brevalon::shell
