/*
 * Runs a desktop application of web pages: ShellBuilder::run puts the parts into a ShellCore,
 * which initialises plugins and tray, enters the backend's loop and builds the windows there. A
 * page's message enters at ipc_message, is checked against the secret, and goes through route to a
 * plugin or the command handler; commands for the latter wait until setup is done. Window and
 * TrayIcon hold a label or id and look the native object up on use. mutex_ guards window and
 * handler tables; event callbacks are copied out and called unlocked. After the loop, the runtime
 * stops before teardown frees the services.
 */
#include "shell/shell.hpp"

#include "platform/paths.hpp"
#include "shell/acl.hpp"
#include "shell/bridge_script.hpp"
#include "shell/resources.hpp"
#include "shell/shell_core.hpp"
#include "shell/test_host.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <type_traits>

namespace brevalon::shell {

// Ends the process from any depth with exit code 101. _Exit runs no destructors or atexit handlers
// and need not flush the streams, so both are flushed by hand; stdout goes first, so that earlier
// output comes before the message.
[[noreturn]] void fatal_stop(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

// ---------------------------------------------------------------------------
// Small pieces
// ---------------------------------------------------------------------------

// NOLINTNEXTLINE(performance-unnecessary-value-param): overrides keep the bytes
void InvokeResponder::send_bytes(std::vector<std::uint8_t> bytes) { send_ok(nlohmann::json(bytes).dump()); }

// The answer of a plugin that does not override handle, such as one that serves only native code:
// the page gets a rejection instead of waiting for a reply.
void Plugin::handle(PluginCall& call) {
  call.invocation.responder->reject("Command plugin:" + call.plugin + "|" + call.command +
                                    " is not available in this application");
}

// An item with an empty id fails the whole menu, since a menu event could not name it. An empty
// list gives an empty menu.
Result<Menu> Menu::create(std::vector<MenuItemSpec> items) {
  for (const auto& item : items) {
    if (item.id.empty()) return make_error("a menu item needs an id");
  }
  Menu m;
  m.items_ = std::move(items);
  return m;
}

namespace {

// Runs fn on the main thread and waits for its result: at once when called
// there, else for at most five seconds. The fallback answers when the main
// thread does not answer in time or its loop ended and dropped the job.
template <class F, class T = std::invoke_result_t<F&>>
T call_on_main(Backend& backend, F fn, T fallback) {
  // Waiting here on the main thread would block the very thread that has to run the job.
  if (backend.on_main_thread()) return fn();
  // A promise can only be moved; behind a shared pointer the job stays copyable, as a
  // std::function target must be.
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  // The job alone holds the promise: dropped unrun, it breaks it at once.
  backend.post([fn = std::move(fn), promise = std::move(promise)]() mutable { promise->set_value(fn()); });
  // A job that comes too late still runs, and its result is then dropped. So fn must own what it
  // uses (a shared core, a copied label) and must not refer to the caller's locals.
  if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return fallback;
  try {
    return future.get();
  } catch (const std::future_error&) {  // dropped unrun: the promise broke
    return fallback;
  }
}

// The longest the pages of hidden windows wait for a shown one to paint.
constexpr auto kDeferredLoadLimit = std::chrono::seconds(5);

// How often the page watch looks at the pages.
constexpr auto kPageWatchTick = std::chrono::seconds(2);

// Queues a page check every two seconds for as long as the core lives. The coroutine sleeps with a
// weak pointer only, so the watch does not keep the core alive, and it ends at the first tick
// after the core is gone.
rt::Task<void> watch_pages(std::weak_ptr<ShellCore> weak) {
  for (;;) {
    co_await rt::sleep_for(kPageWatchTick);
    auto core = weak.lock();
    if (!core) co_return;
    // The job takes the weak pointer too: it may wait in the main thread's queue while the core
    // goes away.
    core->run_on_main([weak] {
      if (auto c = weak.lock()) c->check_pages();
    });
  }
}

// The time limit for hidden pages when no shown window paints. If a paint came first, the list is
// already empty and the call does nothing.
rt::Task<void> load_deferred_pages_later(std::weak_ptr<ShellCore> weak, std::chrono::seconds after) {
  co_await rt::sleep_for(after);
  if (auto core = weak.lock())
    core->run_on_main([weak] {
      if (auto c = weak.lock()) c->load_deferred_pages();
    });
}

// How long a quit waits for the pages' last work (the player's session save); a
// page that does not answer in time (a hung web process) is not waited for.
constexpr auto kQuitWait = std::chrono::seconds(3);

// Tells a page the program quits; answers once the work its listeners handed over
// has settled.
constexpr const char* kQuitScript = R"(const waits = [];
window.dispatchEvent(new CustomEvent("brevalon:exit", { detail: { waitUntil: (work) => waits.push(work) } }));
await Promise.allSettled(waits);
return true;)";

// The time limit of quit_after_pages. It is not cancelled when the pages answer in time, so quit
// may be called a second time, with the same code.
rt::Task<void> quit_later(std::weak_ptr<ShellCore> weak, int code) {
  co_await rt::sleep_for(kQuitWait);
  if (auto core = weak.lock()) core->backend().quit(code);
}

std::string random_hex(size_t bytes) {
  // sodium_init gives 1 when the library is already initialised; only a negative value is a
  // failure.
  if (sodium_init() < 0) fatal_stop("libsodium could not be initialised");
  std::vector<unsigned char> buf(bytes);
  randombytes_buf(buf.data(), buf.size());
  // sodium_bin2hex writes two digits for each byte and a closing NUL, so 32 bytes need a buffer of
  // 65; pop_back then drops the NUL and leaves 64 digits.
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), buf.data(), buf.size());
  hex.pop_back();
  return hex;
}

// The slash belongs to the comparison: without it, a longer host name that merely begins with the
// application's origin would match too. The bare origin with no slash after it does not match.
bool is_app_origin_uri(std::string_view uri) {
  const std::string prefix = std::string(kAppOrigin) + "/";
  return uri.starts_with(prefix);
}

// base64: bytes travel as base64 text (the handler's arrays are slow).
constexpr const char* kGtkTransport =
    "(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.brevalon) ? "
    "(function (h) { const f = function (m) { return h.postMessage(m); }; f.base64 = true; return f; })"
    "(window.webkit.messageHandlers.brevalon) : null";

}  // namespace

// ---------------------------------------------------------------------------
// ShellCore
// ---------------------------------------------------------------------------

ShellCore::ShellCore(AppConfig config, std::unique_ptr<Backend> backend, std::size_t runtime_threads)
    : config_(std::move(config)),
      backend_(std::move(backend)),
      runtime_(std::make_unique<rt::Runtime>(runtime_threads ? runtime_threads : rt::Runtime::default_thread_count())),
      assets_(config_.assets, config_.security),
      secret_(random_hex(32)) {}

// Shuts the runtime down while the members its tasks may use still exist. After ShellBuilder::run
// this is a repeated call.
ShellCore::~ShellCore() { runtime_->shutdown(); }

// Keeps one object under two views: as a Plugin for calls by name, and as an erased pointer found
// by its type. No lock is taken, because plugins_ and services_ are filled before run and stay
// unchanged until teardown; adding a plugin while the loop runs would break the unlocked reads
// elsewhere.
void ShellCore::add_plugin(std::type_index type, std::shared_ptr<Plugin> plugin, std::shared_ptr<void> erased) {
  plugins_.push_back(std::move(plugin));
  services_[type] = std::move(erased);
}

// Brings the application up in a fixed order: backend, plugins in the order they were added, tray,
// on_built, then the loop. An error on the way is returned before the loop starts, so the plugins
// get no on_exit in that case. Windows do not exist yet in initialize or on_built; on_ready makes
// them.
Result<int> ShellCore::run(const std::function<void(const AppHandle&)>& on_built) {
  if (Status s = backend_->init(*this); !s) return make_error(s.error());
  AppHandle app = handle();
  for (auto& p : plugins_) {
    const std::string name(p->name());
    // A plugin without a section in the configuration gets a null JSON value, not an empty object,
    // and has to accept it.
    const nlohmann::json settings = config_.plugins.contains(name) ? config_.plugins.at(name) : nlohmann::json();
    if (Status s = p->initialize(app, settings); !s)
      return make_error("plugin " + name + " failed to initialise: " + s.error());
  }
  // The tray icon exists once the application is built, before the loop runs.
  if (!config_.tray.id.empty()) {
    auto tray = backend_->create_tray(config_.tray);
    if (!tray) return make_error(tray.error());
    std::lock_guard lock(mutex_);
    tray_ = std::move(tray.value());
  }
#ifdef BREVALON_WITH_TEST_HOST
  if (Status s = start_test_host(shared_from_this()); !s) return make_error(s.error());
#endif
  if (on_built) on_built(app);
  const int code = backend_->run([this] { on_ready(); });
  // Called here for a loop that ended without announcing it; exiting_ makes a second call do
  // nothing.
  event_loop_exiting();
  return code;
}

// First step inside the running loop: builds the windows, runs the setup hook, then lets the
// waiting commands go. The windows come before the hook so that it can find them by label, and the
// commands come last because they may need what the hook prepares.
void ShellCore::on_ready() {
  std::string data_dir, cache_dir;
  // When a base directory cannot be found, its string stays empty and the window is built with
  // that empty path.
  if (auto d = paths::data_home()) data_dir = (*d / config_.package.identifier / "webview").string();
  if (auto c = paths::cache_home()) cache_dir = (*c / config_.package.identifier).string();

  // What a person sees first gets the machine first: the pages of windows
  // hidden at start begin to load once a window shown at start has painted
  // its page (they share the web process), or after kDeferredLoadLimit, or
  // when they are shown.
  const bool any_shown = std::any_of(config_.windows.begin(), config_.windows.end(),
                                     [](const WindowConfig& wc) { return wc.create_at_start && wc.visible; });
  // Those shown at start are also built first, so that they show before the
  // hidden ones are built.
  std::vector<const WindowConfig*> order;
  for (const WindowConfig& wc : config_.windows)
    if (wc.create_at_start) order.push_back(&wc);
  // Moves the visible windows to the front and keeps the configured order within both groups: A
  // hidden, B shown, C hidden, D shown becomes B, D, A, C.
  std::stable_partition(order.begin(), order.end(), [](const WindowConfig* wc) { return wc->visible; });
  for (const WindowConfig* next : order) {
    const WindowConfig& wc = *next;
    WindowInit init;
    // With no window shown at start there is no paint to wait for, so the hidden pages load at
    // once.
    init.load_page = wc.visible || !any_shown;
    init.report_first_paint = wc.visible;
    init.app_scheme = kAppScheme;
    init.start_uri = std::string(kAppOrigin) + "/" + wc.page;
    init.bridge_script = bridge_script(secret_, wc.label, kAppScheme, kGtkTransport);
    init.bridge_secret = secret_;
    init.data_dir = data_dir;
    init.cache_dir = cache_dir;
    // The number under which plugins later hear, through on_webview_gone, that a page's resources
    // can go.
    init.webview_id = next_webview_id_++;
    init.icon = config_.window_icon.rgba.empty() ? nullptr : &config_.window_icon;
    auto native = backend_->create_window(wc, init);
    // The loop is already running and on_ready has no result to return, so a failure ends the
    // process.
    if (!native) fatal_stop("error while running application: " + native.error());
    // Taken only after the window is built, so the lock covers the table entries and not the
    // native work.
    std::lock_guard lock(mutex_);
    auto& entry = windows_[wc.label];
    entry.native = std::move(native.value());
    entry.webview_id = init.webview_id;
    if (!init.load_page) deferred_loads_.push_back(wc.label);
  }
  // The timer starts after the list is complete; a paint that comes earlier empties the list
  // through page_painted.
  if (!deferred_loads_.empty()) runtime_->spawn(load_deferred_pages_later(weak_from_this(), kDeferredLoadLimit));
  runtime_->spawn(watch_pages(weak_from_this()));

  if (setup_hook_) {
    if (Status s = setup_hook_(handle()); !s) fatal_stop("Failed to setup app: " + s.error());
  }
  std::deque<Invocation> queued;
  {
    std::lock_guard lock(mutex_);
    // The flag and the swap share one lock with the test in route. A command either got into the
    // queue before this point and is delivered below, or sees setup_done_ and goes straight on;
    // none is left behind in the queue.
    setup_done_ = true;
    queued.swap(before_setup_);
  }
  // Delivered in order of arrival and without the lock, since a command handler may call core
  // methods that take it.
  for (auto& inv : queued) deliver_command(std::move(inv));
}

// Entry point for messages from the pages. A message counts as a sign of life for the page watch
// even if it is then refused, because it shows that the page still runs.
void ShellCore::ipc_message(IpcMessage m) {
  page_watch_.sign_of_life(m.window_label, PageWatch::Clock::now());
  // sodium_memcmp reads the given number of bytes from both sides, so the lengths must be equal
  // first. It takes the same time wherever the bytes differ, unlike a plain string comparison.
  if (m.secret.size() != secret_.size() || sodium_memcmp(m.secret.data(), secret_.data(), secret_.size()) != 0) {
    m.responder->reject("Command " + m.command + " not allowed: the caller is not the application page");
    return;
  }
  Invocation inv;
  inv.command = std::move(m.command);
  inv.body = std::move(m.body);
  inv.responder = std::move(m.responder);
  // The secret shows that the message came over the bridge; the address of the top frame decides
  // separately whether the caller counts as an application page.
  inv.caller = Caller{m.window_label, is_app_origin_uri(m.top_frame_uri), m.webview_id};
  inv.app = handle();
  route(std::move(inv));
}

// Plugin commands are passed on at once, even while the setup hook runs, and their origin is
// judged with the grants. The application's own commands need the application origin and wait for
// the end of setup.
void ShellCore::route(Invocation inv) {
  if (inv.command.starts_with("plugin:")) {
    route_plugin(std::move(inv));
    return;
  }
  if (!inv.caller.app_origin) {
    inv.responder->reject(acl_refusal(inv.command));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (!setup_done_) {
      before_setup_.push_back(std::move(inv));
      return;
    }
  }
  deliver_command(std::move(inv));
}

// The responder and the name are copied out first, so that the rejection still has them whatever
// the handler did with inv. A handler returns false for a command it does not know; after true,
// the answer is its own duty.
void ShellCore::deliver_command(Invocation inv) {
  auto responder = inv.responder;
  const std::string name = inv.command;
  if (!command_handler_ || !command_handler_(inv)) responder->reject("Command " + name + " not found");
}

// Splits the key after the seven characters of "plugin:". In "plugin:updater|check" the bar is at
// 14, so the name is the 14 - 7 = 7 characters "updater" and the command is "check". Without a
// bar, the rest is the name and the command is empty.
void ShellCore::route_plugin(Invocation inv) {
  const std::string key = inv.command;
  // Checked on the whole key before a plugin is looked up, so a caller without a grant gets the
  // same refusal whether or not the plugin exists.
  AclDecision d = check_grant(config_.grants, key, inv.caller.window_label, inv.caller.app_origin);
  if (!d.allowed) {
    inv.responder->reject(acl_refusal(key));
    return;
  }
  const auto bar = key.find('|');
  const std::string plugin_name = key.substr(7, bar == std::string::npos ? std::string::npos : bar - 7);
  const std::string command = bar == std::string::npos ? std::string() : key.substr(bar + 1);
  for (auto& p : plugins_) {
    if (p->name() != plugin_name) continue;
    // The scopes of the matching grant go with the call. The first plugin of that name takes it,
    // and the search ends there.
    PluginCall call{plugin_name, command, inv, d.scopes};
    p->handle(call);
    return;
  }
  inv.responder->reject("Command " + key + " is not available in this application");
}

AssetResponse ShellCore::asset_request(const std::string& uri) { return assets_.respond(uri); }

// The first paint of whichever window reports one releases all waiting pages, so the label is not
// needed.
void ShellCore::page_painted(const std::string&) { load_deferred_pages(); }

void ShellCore::load_deferred_pages() {
  std::vector<std::string> labels;
  {
    std::lock_guard lock(mutex_);
    // Emptying the list under the lock lets the paint and the timer both call this while each page
    // is loaded by one of them only.
    labels.swap(deferred_loads_);
  }
  // A window that was closed in the meantime gives an error from window_op, which is ignored here.
  for (const auto& label : labels)
    (void)window_op(label, [](NativeWindow& w) {
      w.load_page();
      return Status{};
    });
}

// A new document in the same window: the webview keeps its id, but plugins are told it is gone so
// that they release what the old document held.
void ShellCore::page_changed(const std::string& label, std::uint64_t webview_id) {
  page_watch_.page_started(label, PageWatch::Clock::now());
  for (auto& p : plugins_) p->on_webview_gone(webview_id);
}

// The pointer is valid only while the table entry holds the window, and the lock is released on
// return. Use it at once and do not store it.
NativeWindow* ShellCore::native_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.native.get();
}

void ShellCore::page_responsiveness(const std::string& label, bool responsive) {
  page_watch_.responsiveness(label, responsive, PageWatch::Clock::now());
}

void ShellCore::page_dialog_opened(const std::string& label) { page_watch_.dialog_opened(label); }

void ShellCore::page_process_ended(const std::string& label) {
  // A page that ended is loaded again: it brings back its state (the login,
  // the player's session) from the stores, as at a start.
  std::fprintf(stderr, "brevalon: the web process of window \"%s\" ended; its page is loaded again\n", label.c_str());
  // The page watch decides whether the reload happens now; it can also ask for one later, through
  // a step in check_pages.
  if (page_watch_.process_ended(label, PageWatch::Clock::now())) reload_page(label);
}

void ShellCore::reload_page(const std::string& label) {
  // The new document's commit lets the old page's resources go (page_changed).
  if (NativeWindow* w = native_window(label)) w->reload_page();
}

// Carries out what the page watch asks for. watch_pages puts this on the main thread, where the
// native windows are used.
void ShellCore::check_pages() {
  for (const PageWatch::Step& step : page_watch_.check(PageWatch::Clock::now())) {
    NativeWindow* w = native_window(step.label);
    if (!w) {
      // The window closed since the watch last heard of it; forgetting it here stops further steps
      // for that label.
      page_watch_.window_gone(step.label);
      continue;
    }
    switch (step.action) {
      case PageWatch::Action::probe:
        // The answer to the probe counts as a sign of life. It may arrive after the core is gone,
        // hence the weak pointer.
        w->probe_page([weak = weak_from_this(), label = step.label] {
          if (auto c = weak.lock()) c->page_watch_.sign_of_life(label, PageWatch::Clock::now());
        });
        break;
      case PageWatch::Action::restart:
        std::fprintf(stderr, "brevalon: the page of window \"%s\" stopped answering; it is started anew\n",
                     step.label.c_str());
        // Only ends the process; loading the page again is left to page_process_ended.
        w->end_page_process();
        break;
      case PageWatch::Action::reload: reload_page(step.label); break;
    }
  }
}

// Returns true when the window may close. All handlers are called even after one has objected, and
// one objection is enough. An unknown label has no handlers, so the answer is true.
bool ShellCore::window_close_requested(const std::string& label) {
  std::vector<std::function<void(const WindowEvent&)>> handlers;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it != windows_.end()) handlers = it->second.handlers;
  }
  bool prevented = false;
  WindowEvent ev;
  ev.kind = WindowEvent::Kind::CloseRequested;
  // Refers to a local variable, so a handler may call prevent_close only during the event and must
  // not keep it for later.
  ev.prevent_close = [&prevented] { prevented = true; };
  for (auto& h : handlers) h(ev);
  return !prevented;
}

// Takes the window out of the table first, so that lookups no longer find it and a second report
// for the same label returns early. Then plugins, page watch and handlers hear of it, and only
// after them is the native window freed, outside the lock.
void ShellCore::window_destroyed(const std::string& label) {
  std::vector<std::function<void(const WindowEvent&)>> handlers;
  std::unique_ptr<NativeWindow> native;
  std::uint64_t webview_id = 0;
  bool none_left = false;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    handlers = std::move(it->second.handlers);
    native = std::move(it->second.native);
    webview_id = it->second.webview_id;
    windows_.erase(it);
    // Hidden windows are in the table too, so closing the last visible one does not end the
    // application while a hidden one remains.
    none_left = windows_.empty();
  }
  for (auto& p : plugins_) p->on_webview_gone(webview_id);
  page_watch_.window_gone(label);
  WindowEvent ev;
  ev.kind = WindowEvent::Kind::Destroyed;
  for (auto& h : handlers) h(ev);
  native.reset();
  // The application ends with its last window.
  if (none_left) exit(0);
}

void ShellCore::window_event(const std::string& label, const WindowEvent& event) {
  std::vector<std::function<void(const WindowEvent&)>> handlers;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    // A copy, so that a handler can register another one or close the window without meeting the
    // lock or changing the list being walked.
    handlers = it->second.handlers;
  }
  for (auto& h : handlers) h(event);
}

void ShellCore::tray_event(const TrayIconEvent& event) {
  std::vector<std::function<void(const TrayIcon&, const TrayIconEvent&)>> handlers;
  {
    std::lock_guard lock(mutex_);
    handlers = tray_handlers_;
  }
  TrayIcon icon(shared_from_this(), event.id);
  for (auto& h : handlers) h(icon, event);
}

void ShellCore::menu_event(const MenuEvent& event) {
  std::vector<std::function<void(const AppHandle&, const MenuEvent&)>> handlers;
  {
    std::lock_guard lock(mutex_);
    handlers = menu_handlers_;
  }
  AppHandle app = handle();
  for (auto& h : handlers) h(app, event);
}

// Exit work runs once: the first caller sets exiting_ under the lock and later ones return.
// Waiting commands are rejected before the plugins close down, so their pages still get an answer.
void ShellCore::event_loop_exiting() {
  {
    std::lock_guard lock(mutex_);
    if (exiting_) return;
    exiting_ = true;
  }
  reject_all_pending("the application is exiting");
  for (auto& p : plugins_) p->on_exit();
}

void ShellCore::teardown() {
  // What is swapped into these locals is destroyed at the end of the function, after the lock is
  // released, in reverse order of declaration: services, plugins, tray, state, then windows.
  // Destructors may therefore still call locked methods of the core, and changing the order of
  // these lines changes the order of release.
  std::map<std::string, WindowEntry, std::less<>> windows;
  std::map<std::type_index, std::shared_ptr<void>> state;
  std::unique_ptr<NativeTray> tray;
  // Services and state may hold handles to this core; letting them go here
  // breaks those cycles so everything is freed.
  std::vector<std::shared_ptr<Plugin>> plugins;
  std::map<std::type_index, std::shared_ptr<void>> services;
  plugins.swap(plugins_);
  services.swap(services_);
  {
    std::lock_guard lock(mutex_);
    windows.swap(windows_);
    state.swap(state_);
    tray.swap(tray_);
    listeners_.clear();
    event_sinks_.clear();
    tray_handlers_.clear();
    menu_handlers_.clear();
  }
}

// Reaches only the commands still queued for the end of setup; those already handed to a handler
// are answered there.
void ShellCore::reject_all_pending(const std::string& why) {
  std::deque<Invocation> queued;
  {
    std::lock_guard lock(mutex_);
    queued.swap(before_setup_);
  }
  for (auto& inv : queued) inv.responder->reject(why);
}

bool ShellCore::has_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it != windows_.end() && it->second.native;
}

// On the main thread op runs at once and its status is returned. From other threads it is queued,
// and success then means only that it was queued: a missing window or a failing op is not
// reported. The label is copied because the caller's view may end before the job runs, and the
// window is looked up when the job runs, not when it is queued.
Status ShellCore::window_op(std::string_view label, std::function<Status(NativeWindow&)> op) {
  auto run = [self = shared_from_this(), label = std::string(label), op = std::move(op)]() -> Status {
    NativeWindow* w = nullptr;
    {
      std::lock_guard lock(self->mutex_);
      auto it = self->windows_.find(label);
      if (it != self->windows_.end()) w = it->second.native.get();
    }
    if (!w) return make_error("window not found");
    return op(*w);
  };
  if (backend_->on_main_thread()) return run();
  backend_->post([run] { (void)run(); });
  return {};
}

// Off the main thread it calls itself there and waits. An error can mean that the window is
// missing or that the main thread did not answer within the limit.
Result<bool> ShellCore::window_visible(std::string_view label) {
  if (!backend_->on_main_thread()) {
    return call_on_main(
        *backend_, [self = shared_from_this(), label = std::string(label)] { return self->window_visible(label); },
        Result<bool>(make_error("main thread busy")));
  }
  NativeWindow* w = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it != windows_.end()) w = it->second.native.get();
  }
  if (!w) return make_error("window not found");
  return w->is_visible();
}

// A handler for an unknown label is dropped without notice, so the window must exist first; in the
// setup hook those created at start do.
void ShellCore::add_window_handler(std::string_view label, std::function<void(const WindowEvent&)> handler) {
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(label); it != windows_.end()) it->second.handlers.push_back(std::move(handler));
}

bool ShellCore::has_tray(std::string_view id) {
  std::lock_guard lock(mutex_);
  return tray_ && config_.tray.id == id;
}

// The lock stays held during the native call, so teardown cannot take the tray away in the middle
// of it.
Status ShellCore::tray_set_menu(std::string_view id, const Menu& menu) {
  std::lock_guard lock(mutex_);
  if (!tray_ || config_.tray.id != id) return make_error("tray icon not found");
  return tray_->set_menu(menu);
}

// False covers three cases: no such tray, a tray that is not embedded, and no answer from the main
// thread in time.
bool ShellCore::tray_embedded(std::string_view id) {
  if (!backend_->on_main_thread()) {
    return call_on_main(
        *backend_, [self = shared_from_this(), id = std::string(id)] { return self->tray_embedded(id); }, false);
  }
  NativeTray* tray = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (tray_ && config_.tray.id == id) tray = tray_.get();
  }
  // Asked outside the lock: the answer may take a round trip to the tray host.
  return tray && tray->is_embedded();
}

void ShellCore::add_tray_handler(std::string_view id,
                                 std::function<void(const TrayIcon&, const TrayIconEvent&)> handler) {
  std::lock_guard lock(mutex_);
  // One handler per icon: a later registration replaces the earlier one.
  tray_handlers_.clear();
  tray_handlers_.push_back(std::move(handler));
}

// Menu handlers add up and run in the order of registration.
void ShellCore::add_menu_handler(std::function<void(const AppHandle&, const MenuEvent&)> handler) {
  std::lock_guard lock(mutex_);
  menu_handlers_.push_back(std::move(handler));
}

// Delivers to native listeners and event sinks on the calling thread before it returns, then to
// the pages on the main thread. The callbacks are copied first so that they can listen or unlisten
// themselves; one removed during an emit may still get that event. The status does not tell
// whether a page received it.
Status ShellCore::emit(std::string_view event, const std::string& payload_json) {
  std::vector<EventCallback> natives;
  std::vector<EventSink> sinks;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, l] : listeners_)
      if (l.first == event) natives.push_back(l.second);
    for (auto& [id, s] : event_sinks_) sinks.push_back(s);
  }
  for (auto& cb : natives) cb(payload_json);
  for (auto& s : sinks) s(std::string(event), payload_json);
  const std::string js = event_delivery_script(event, payload_json);
  run_on_main([self = shared_from_this(), js] {
    // Collected when the job runs, so windows opened or closed since the emit are taken into
    // account; the scripts run without the lock.
    std::vector<NativeWindow*> views;
    {
      std::lock_guard lock(self->mutex_);
      for (auto& [label, w] : self->windows_)
        if (w.native) views.push_back(w.native.get());
    }
    for (auto* v : views) v->eval_script(js);
  });
  return {};
}

ListenerId ShellCore::listen(std::string event, EventCallback cb) {
  // Listeners and event sinks draw from one counter, so an id given to one kind is not also given
  // to the other.
  const ListenerId id = next_id_++;
  std::lock_guard lock(mutex_);
  listeners_[id] = {std::move(event), std::move(cb)};
  return id;
}

void ShellCore::unlisten(ListenerId id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

// Without such a window, done gets an error on the main thread. Otherwise done passes to the
// native window, which answers once the script has finished.
void ShellCore::eval_in_window(const std::string& label, std::string body,
                               std::function<void(Result<std::string>)> done) {
  run_on_main([self = shared_from_this(), label, body = std::move(body), done = std::move(done)]() mutable {
    NativeWindow* w = nullptr;
    {
      std::lock_guard lock(self->mutex_);
      auto it = self->windows_.find(label);
      if (it != self->windows_.end()) w = it->second.native.get();
    }
    if (!w) {
      done(make_error("window not found"));
      return;
    }
    w->eval_async(body, std::move(done));
  });
}

// Lists the windows in order of label, as the table is sorted. Native state is read on the main
// thread; if that does not answer in time the result is an empty array, the same as with no
// windows.
nlohmann::json ShellCore::window_states() {
  auto collect = [self = shared_from_this()] {
    nlohmann::json out = nlohmann::json::array();
    std::lock_guard lock(self->mutex_);
    for (auto& [label, w] : self->windows_) {
      if (!w.native) continue;
      const NativeWindow::State st = w.native->state();
      out.push_back({{"label", label},
                     {"visible", st.visible},
                     {"width", st.width},
                     {"height", st.height},
                     {"title", st.title},
                     {"decorated", st.decorated},
                     {"resizable", st.resizable},
                     {"always_on_top", st.always_on_top},
                     {"transparent", st.transparent},
                     {"first_frame", st.first_frame}});
    }
    return out;
  };
  return call_on_main(*backend_, collect, nlohmann::json::array());
}

ListenerId ShellCore::add_event_sink(EventSink sink) {
  const ListenerId id = next_id_++;
  std::lock_guard lock(mutex_);
  event_sinks_[id] = std::move(sink);
  return id;
}

void ShellCore::remove_event_sink(ListenerId id) {
  std::lock_guard lock(mutex_);
  event_sinks_.erase(id);
}

void ShellCore::manage(std::type_index type, std::shared_ptr<void> value) {
  std::lock_guard lock(mutex_);
  state_.emplace(type, std::move(value));  // registered once; the first stays
}

// The caller shares ownership, so a value obtained here stays valid after teardown has emptied the
// table.
std::shared_ptr<void> ShellCore::state(std::type_index type) {
  std::lock_guard lock(mutex_);
  auto it = state_.find(type);
  return it == state_.end() ? nullptr : it->second;
}

std::shared_ptr<void> ShellCore::service(std::type_index type) {
  auto it = services_.find(type);
  return it == services_.end() ? nullptr : it->second;
}

// On the main thread fn runs before this returns, so a caller there must not hold mutex_ if fn
// takes it. From other threads it is only queued.
void ShellCore::run_on_main(std::function<void()> fn) {
  if (backend_->on_main_thread())
    fn();
  else
    backend_->post(std::move(fn));
}

void ShellCore::exit(int code) {
  run_on_main([self = shared_from_this(), code] { self->quit_after_pages(code); });
}

// Lets the pages finish their last work before the loop ends. With two windows, left starts at 2
// and the second answer brings it to 0 and quits. A second call during the wait finds quitting_
// set, collects no pages and quits at once, as does the exit after the last window is destroyed.
void ShellCore::quit_after_pages(int code) {
  std::vector<NativeWindow*> pages;
  {
    std::lock_guard lock(mutex_);
    if (!quitting_)
      for (auto& [label, w] : windows_)
        if (w.native) pages.push_back(w.native.get());
    quitting_ = true;
  }
  // The loop ends; exit work (saving the stores) runs as it unwinds. A second
  // quit, or one with no page to tell, ends it at once.
  if (pages.empty()) return backend_->quit(code);
  // A plain number without a lock: it relies on the answers arriving one at a time on the same
  // thread.
  auto left = std::make_shared<std::size_t>(pages.size());
  // Started before the pages are asked, so the limit holds even if none of them answers.
  runtime_->spawn(quit_later(weak_from_this(), code));
  for (NativeWindow* w : pages)
    w->eval_async(kQuitScript, [self = shared_from_this(), left, code](const Result<std::string>&) {
      if (--*left == 0) self->backend_->quit(code);
    });
}

// ---------------------------------------------------------------------------
// Handles
// ---------------------------------------------------------------------------

const AppConfig& AppHandle::config() const { return core_->config(); }
rt::Runtime& AppHandle::runtime() const { return core_->runtime(); }

// Tells only that the window exists now. The handle keeps the label, not the native window, so if
// the window closes later its calls report an error or do nothing.
std::optional<Window> AppHandle::get_window(std::string_view label) const {
  if (!core_->has_window(label)) return std::nullopt;
  return Window(core_, std::string(label));
}

std::optional<TrayIcon> AppHandle::tray_by_id(std::string_view id) const {
  if (!core_->has_tray(id)) return std::nullopt;
  return TrayIcon(core_, std::string(id));
}

void AppHandle::on_menu_event(std::function<void(const AppHandle&, const MenuEvent&)> handler) const {
  core_->add_menu_handler(std::move(handler));
}

Status AppHandle::emit(std::string_view event, const std::string& payload_json) const {
  return core_->emit(event, payload_json);
}
ListenerId AppHandle::listen(std::string event, EventCallback callback) const {
  return core_->listen(std::move(event), std::move(callback));
}
void AppHandle::unlisten(ListenerId id) const { core_->unlisten(id); }
void AppHandle::manage_erased(std::type_index type, std::shared_ptr<void> value) const {
  core_->manage(type, std::move(value));
}
std::shared_ptr<void> AppHandle::state_erased(std::type_index type) const { return core_->state(type); }
std::shared_ptr<void> AppHandle::service_erased(std::type_index type) const { return core_->service(type); }
void AppHandle::run_on_main(std::function<void()> fn) const { core_->run_on_main(std::move(fn)); }
// Unlike run_on_main, this goes through the queue even on the main thread, so the current work
// finishes before fn starts.
void AppHandle::queue_on_main(std::function<void()> fn) const { core_->backend().post(std::move(fn)); }
bool AppHandle::on_main_thread() const { return core_->on_main_thread(); }
void AppHandle::exit(int code) const { core_->exit(code); }

Status Window::show() const {
  return core_->window_op(label_, [](NativeWindow& w) { return w.show(); });
}
Status Window::hide() const {
  return core_->window_op(label_, [](NativeWindow& w) { return w.hide(); });
}
Status Window::set_focus() const {
  return core_->window_op(label_, [](NativeWindow& w) { return w.set_focus(); });
}
Status Window::close() const {
  return core_->window_op(label_, [](NativeWindow& w) { return w.request_close(); });
}
Result<bool> Window::is_visible() const { return core_->window_visible(label_); }
// The event goes to all windows, native listeners and sinks, not to this window alone.
Status Window::emit(std::string_view event, const std::string& payload_json) const {
  return core_->emit(event, payload_json);
}
void Window::on_window_event(std::function<void(const WindowEvent&)> handler) const {
  core_->add_window_handler(label_, std::move(handler));
}

Status TrayIcon::set_menu(const Menu& menu) const { return core_->tray_set_menu(id_, menu); }
bool TrayIcon::is_embedded() const { return core_->tray_embedded(id_); }
void TrayIcon::on_tray_icon_event(std::function<void(const TrayIcon&, const TrayIconEvent&)> handler) const {
  core_->add_tray_handler(id_, std::move(handler));
}

// ---------------------------------------------------------------------------
// Builder
// ---------------------------------------------------------------------------

struct ShellBuilder::Impl {
  // Type key, plugin, and the same object as an erased pointer, kept in the order in which the
  // plugins are later initialised.
  std::vector<std::tuple<std::type_index, std::shared_ptr<Plugin>, std::shared_ptr<void>>> plugins;
  SetupHook setup;
  CommandHandler handler;
  std::unique_ptr<Backend> backend;
  // Zero lets the core use the runtime's default thread count.
  std::size_t threads = 0;
  std::function<void(const AppHandle&)> on_built;
};

ShellBuilder::ShellBuilder() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete: the unique_ptr to it cannot be destroyed where Impl is
// only declared.
ShellBuilder::~ShellBuilder() = default;
ShellBuilder::ShellBuilder(ShellBuilder&&) noexcept = default;
ShellBuilder& ShellBuilder::operator=(ShellBuilder&&) noexcept = default;

// Like the other setters, only records its argument; nothing takes effect before run.
ShellBuilder& ShellBuilder::add_plugin(std::type_index type, std::shared_ptr<Plugin> p, std::shared_ptr<void> erased) {
  impl_->plugins.emplace_back(type, std::move(p), std::move(erased));
  return *this;
}
ShellBuilder& ShellBuilder::setup(SetupHook hook) {
  impl_->setup = std::move(hook);
  return *this;
}
ShellBuilder& ShellBuilder::invoke_handler(CommandHandler handler) {
  impl_->handler = std::move(handler);
  return *this;
}
ShellBuilder& ShellBuilder::backend(std::unique_ptr<Backend> backend) {
  impl_->backend = std::move(backend);
  return *this;
}
ShellBuilder& ShellBuilder::runtime_threads(std::size_t n) {
  impl_->threads = n;
  return *this;
}
ShellBuilder& ShellBuilder::on_built(std::function<void(const AppHandle&)> fn) {
  impl_->on_built = std::move(fn);
  return *this;
}

// Uses the builder up: the backend is moved out, so a second run returns the "no platform backend"
// error.
Result<int> ShellBuilder::run(AppConfig config) {
  auto backend = std::move(impl_->backend);
  if (!backend) return make_error("no platform backend");
  auto core = std::make_shared<ShellCore>(std::move(config), std::move(backend), impl_->threads);
  // The shell's own resource table comes first: the services keep their handles in it.
  auto resources = std::make_shared<ResourceTable>();
  // The table is passed twice, as a plugin, so that it hears when a webview is gone, and as a
  // service that others find by type. Being first, it is also initialised before the services that
  // use it.
  core->add_plugin(typeid(ResourceTable), resources, resources);
  for (auto& [type, p, erased] : impl_->plugins) core->add_plugin(type, p, erased);
  // Handler and hook must be in place before run, since on_ready calls the hook and then delivers
  // the queued commands to the handler.
  core->set_command_handler(std::move(impl_->handler));
  core->set_setup_hook(std::move(impl_->setup));
  Result<int> r = core->run(impl_->on_built);
  // Done after a failed start as well as after a normal end. The runtime stops first, because its
  // tasks may still use the services and windows that teardown lets go.
  core->runtime().shutdown();
  core->teardown();
  return r;
}

}  // namespace brevalon::shell
