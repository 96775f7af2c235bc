// GTK 3 + WebKitGTK 4.1 backend. Every GTK/WebKit call happens on the main
// thread; other threads reach it through post().
#include "shell/gtk/gtk_backend.hpp"

#include "build_config.hpp"
#include "platform/glib_ptr.hpp"
#include "shell/bridge_message.hpp"
#include "shell/bridge_script.hpp"
#include "shell/gtk/gtk_colour.hpp"
#include "shell/gtk/gtk_downloads.hpp"
#include "shell/gtk/gtk_file_drops.hpp"
#include "shell/gtk/gtk_first_frame.hpp"
#include "shell/gtk/gtk_tray.hpp"
#include "shell/gtk/webkit_library.hpp"
#include "shell/services/opener.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <sodium.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>

namespace brevalon::shell {
namespace {

// How often WebKit's processes measure their own memory (WebKit's default: 30 s).
constexpr double kMemoryPollIntervalS = 120;
// The bridge's script engine: share of CPU its collection timers may take per MiB of garbage.
constexpr double kNoCollectionTimer = 1e-12;

struct Posted {
  GtkBackend* backend;
  std::function<void()> fn;
};

gboolean run_posted(gpointer data) {
  auto* p = static_cast<Posted*>(data);
  p->backend->run_posted_job(std::move(p->fn));
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<Posted*>(data); }

using ScriptReply = glib::Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;
using UserScript = glib::Owned<WebKitUserScript, webkit_user_script_unref>;
using Uri = glib::Owned<GUri, g_uri_unref>;

glib::Object<GdkPixbuf> pixbuf_from_image(const Image& img) {
  if (img.rgba.empty() || img.width <= 0 || img.height <= 0) return nullptr;
  glib::Bytes bytes(g_bytes_new(img.rgba.data(), img.rgba.size()));
  return glib::adopt(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, img.width, img.height, img.width * 4));
}

// Replies to one bridge call; the reply goes out on the main thread.
class GtkResponder : public InvokeResponder {
 public:
  GtkResponder(GtkBackend* backend, WebKitScriptMessageReply* reply, JSCContext* ctx)
      : backend_(backend), reply_(webkit_script_message_reply_ref(reply)), ctx_(glib::ref(ctx)) {}
  ~GtkResponder() override {
    // The answer took the reply along; a call never answered is refused. Either
    // way the reply is let go on the main thread, and once.
    if (!reply_) return;
    backend_->post([reply = reply_.release(), ctx = ctx_.release()] {
      ScriptReply held_reply(reply);
      glib::Object<JSCContext> held_ctx(ctx);
      webkit_script_message_reply_return_error_message(reply, "the call was dropped");
    });
  }

 protected:
  void send_ok(std::string json_text) override { send("{\"ok\":" + json_text + "}"); }
  void send_bytes(std::vector<std::uint8_t> bytes) override {
    std::string b64(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    b64.pop_back();  // the terminating NUL
    send("{\"bytes64\":\"" + b64 + "\"}");
  }
  void send_error(std::string error_text) override {
    send("{\"err\":" + nlohmann::json(error_text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}");
  }

 private:
  // Runs once (the base class lets one answer through).
  void send(std::string text) {
    backend_->post([reply = reply_.release(), ctx = ctx_.release(), text = std::move(text)] {
      ScriptReply held_reply(reply);
      glib::Object<JSCContext> held_ctx(ctx);
      glib::Object<JSCValue> v(jsc_value_new_string(ctx, text.c_str()));
      webkit_script_message_reply_return_value(reply, v.get());
    });
  }
  GtkBackend* backend_;
  ScriptReply reply_;
  glib::Object<JSCContext> ctx_;
};

const char* navigation_uri(WebKitPolicyDecision* decision) {
  auto* nav = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  return webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
}

bool leads_to_local_file(WebKitPolicyDecision* decision) {
  const char* uri = navigation_uri(decision);
  return uri && g_ascii_strncasecmp(uri, "file:", 5) == 0;
}

bool leads_to(WebKitPolicyDecision* decision, std::string_view target) {
  const char* uri = navigation_uri(decision);
  return uri && target == uri;
}

glib::Object<JSCValue> js_property(JSCValue* obj, const char* name) {
  return glib::adopt(jsc_value_object_get_property(obj, name));
}

std::optional<std::string> js_string(JSCValue* v) {
  if (!v || !jsc_value_is_string(v)) return std::nullopt;
  return glib::take_text(jsc_value_to_string(v));
}

std::optional<std::vector<double>> js_numbers(JSCValue* array) {
  if (!array || !jsc_value_is_array(array)) return std::nullopt;
  const auto len = js_property(array, "length");
  const int n = len ? jsc_value_to_int32(len.get()) : 0;
  std::vector<double> out;
  out.reserve(n > 0 ? n : 0);
  for (int i = 0; i < n; ++i) {
    glib::Object<JSCValue> e(jsc_value_object_get_property_at_index(array, i));
    out.push_back(e && jsc_value_is_number(e.get()) ? jsc_value_to_double(e.get()) : -1);
  }
  return out;
}

// Copies the fields of the page's message object; their checks are the
// toolkit-free decoder's.
BridgeFields read_bridge_fields(JSCValue* value) {
  BridgeFields f;
  if (jsc_value_is_string(value)) {
    f.text = glib::take_text(jsc_value_to_string(value));
    return f;
  }
  f.is_object = jsc_value_is_object(value);
  if (!f.is_object) return f;
  f.secret = js_string(js_property(value, "s").get());
  f.command = js_string(js_property(value, "c").get());
  f.b64 = js_string(js_property(value, "b64").get());
  if (!f.b64) f.bytes = js_numbers(js_property(value, "b").get());
  if (!f.b64 && !f.bytes) f.args = js_string(js_property(value, "a").get());
  return f;
}

// What the page's window.open gets in place of a window of ours: a web view that
// loads nothing and goes a moment later, long after the call has returned.
GtkWidget* stand_in_window(WebKitWebView* opener) {
  auto ucm = glib::adopt(webkit_user_content_manager_new());  // none of the bridge
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "user-content-manager", ucm.get(), nullptr));
  g_object_ref_sink(view);
  g_signal_connect(view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType, gpointer) {
                     webkit_policy_decision_ignore(decision);
                     return TRUE;
                   }),
                   nullptr);
  g_timeout_add_seconds(
      1,
      +[](gpointer v) {
        glib::Object<GtkWidget> held(GTK_WIDGET(v));
        gtk_widget_destroy(held.get());
        return G_SOURCE_REMOVE;
      },
      view);
  return GTK_WIDGET(view);
}

// Reports, once, that the page has painted with its images decoded. Where a
// native first frame stands in front of the page, the page's endless
// animations restart at that moment, from the rest position the native frame
// shows.
constexpr const char* kFirstPaintScript = R"JS((function () {
  'use strict';
  if (window.top !== window) return;
  const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers['brevalon-painted'];
  if (!h) return;
  const restart = __RESTART__;
  Promise.all(Array.from(document.images, (img) => img.decode().catch(() => {}))).then(() => {
    if (restart)
      for (const a of document.getAnimations())
        if (a.effect && a.effect.getTiming().iterations === Infinity) a.currentTime = 0;
    requestAnimationFrame(() => requestAnimationFrame(() => h.postMessage('painted')));
  });
})();)JS";

std::string first_paint_script(bool restart_animations) {
  std::string s = kFirstPaintScript;
  s.replace(s.find("__RESTART__"), 11, restart_animations ? "true" : "false");
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------

class GtkNativeWindow : public NativeWindow {
 public:
  GtkNativeWindow(GtkBackend* backend, const WindowConfig& config, const WindowInit& init)
      : backend_(backend), label_(config.label), webview_id_(init.webview_id) {}

  ~GtkNativeWindow() override {
    alive_.reset();  // replies from the page that arrive from here on find no window
    if (window_ && !destroyed_) {
      destroying_ = true;
      gtk_widget_destroy(window_);
    }
  }

  Status build(const WindowConfig& c, const WindowInit& init) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    always_on_top_ = c.always_on_top;
    transparent_ = c.transparent;
    gtk_window_set_title(GTK_WINDOW(window_), c.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), c.width, c.height);
    gtk_window_set_resizable(GTK_WINDOW(window_), c.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window_), c.decorations);
    gtk_window_set_keep_above(GTK_WINDOW(window_), c.always_on_top);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), c.skip_taskbar);
    gtk_window_set_accept_focus(GTK_WINDOW(window_), TRUE);
    gtk_window_set_focus_on_map(GTK_WINDOW(window_), c.focus);
    if (c.center) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    if (!c.resizable) gtk_widget_set_size_request(window_, c.width, c.height);
    if (c.min_width || c.min_height || c.max_width || c.max_height) {
      GdkGeometry g{};  // NOLINT(bugprone-invalid-enum-default-initialization): the mask leaves win_gravity out
      int mask = 0;
      if (c.min_width || c.min_height) {
        g.min_width = c.min_width.value_or(0);
        g.min_height = c.min_height.value_or(0);
        mask |= GDK_HINT_MIN_SIZE;
      }
      if (c.max_width || c.max_height) {
        g.max_width = c.max_width.value_or(G_MAXINT16);
        g.max_height = c.max_height.value_or(G_MAXINT16);
        mask |= GDK_HINT_MAX_SIZE;
      }
      gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &g, static_cast<GdkWindowHints>(mask));
    }
    if (init.icon) {
      if (auto pb = pixbuf_from_image(*init.icon)) gtk_window_set_icon(GTK_WINDOW(window_), pb.get());
    }
    if (c.transparent) {
      GdkScreen* screen = gtk_widget_get_screen(window_);
      if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, visual);
      gtk_widget_set_app_paintable(window_, TRUE);
    } else if (c.background) {
      // The toolkit's own (light) window colour would show until the page paints.
      char css[64];
      std::snprintf(css, sizeof css, "window { background-color: #%06x; }", *c.background & 0xffffffu);
      auto provider = glib::adopt(gtk_css_provider_new());
      gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
      gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(provider.get()),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      // Without a compositor the X server shows a window's own background from
      // the moment it maps until the toolkit draws, and a web view that was
      // hidden can hold the first draw until its page has rendered: black
      // unless the server is given the colour too.
      background_ = *c.background;
      g_signal_connect(window_, "realize", G_CALLBACK(&GtkNativeWindow::on_realize), this);
    }

    // A native first frame shows before WebKit is opened, the slowest step
    // of the start; the page's view goes under it once it is.
    GtkWidget* overlay = nullptr;
    bool spinner = false;
    if (c.first_frame) {
      overlay = gtk_overlay_new();
      first_frame_ = create_first_frame_widget(*c.first_frame);
      gtk_overlay_add_overlay(GTK_OVERLAY(overlay), first_frame_);
      spinner = add_native_spinner(GTK_OVERLAY(overlay), *c.first_frame);
      gtk_container_add(GTK_CONTAINER(window_), overlay);
      gtk_widget_show_all(overlay);
      if (c.visible) backend_->show_first_frame(window_);
    }
    if (Status loaded = load_webkit(); !loaded) return loaded;

    // One content manager per view: the message signal does not name the view.
    ucm_ = glib::adopt(webkit_user_content_manager_new());
    UserScript script(webkit_user_script_new(init.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(ucm_.get(), script.get());
    g_signal_connect(ucm_.get(), "script-message-with-reply-received::brevalon",
                     G_CALLBACK(&GtkNativeWindow::on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm_.get(), "brevalon", nullptr);

    // The app's own player starts tracks without a fresh click (the next track,
    // a file that took a while to load, auto-play on resume).
    auto policies = glib::adopt(webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
    // Windows share one web process, unless they are drawn differently (a
    // process cannot host pages with and without the compositor) or one is a
    // waiting screen, which keeps painting in a process of its own while the
    // other pages load.
    WebKitWebView* related = c.first_frame ? nullptr : backend_->first_view();
    if (related && backend_->first_view_composited() == c.composited) {
      view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                           ucm_.get(), "website-policies", policies.get(), nullptr));
    } else {
      view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", backend_->web_context(init),
                                           "user-content-manager", ucm_.get(), "website-policies", policies.get(),
                                           nullptr));
      if (!related && !c.first_frame && !backend_->first_view()) backend_->set_first_view(view_, c.composited);
    }
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    developer_tools_ = std::getenv("BREVALON_DEVTOOLS") != nullptr;
    webkit_settings_set_enable_developer_extras(settings, developer_tools_);
    // window.open never makes a window here (see on_create), so a call made after an
    // await, without the click's gesture, may ask too.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    if (c.transparent) {
      GdkRGBA clear{0, 0, 0, 0};
      webkit_web_view_set_background_color(view_, &clear);
    } else if (c.background) {
      const GdkRGBA color = rgba_of(*c.background);
      webkit_web_view_set_background_color(view_, &color);
    }
    if (!c.composited)
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (init.report_first_paint || c.first_frame) {
      UserScript painted(webkit_user_script_new(first_paint_script(c.first_frame.has_value()).c_str(),
                                                WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr));
      webkit_user_content_manager_add_script(ucm_.get(), painted.get());
      g_signal_connect(ucm_.get(), "script-message-received::brevalon-painted",
                       G_CALLBACK(&GtkNativeWindow::on_painted), this);
      webkit_user_content_manager_register_script_message_handler(ucm_.get(), "brevalon-painted");
    }
    g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkNativeWindow::on_load_changed), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkNativeWindow::on_decide_policy), this);
    g_signal_connect(view_, "close", G_CALLBACK(&GtkNativeWindow::on_view_close), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(&GtkNativeWindow::on_script_dialog), this);
    g_signal_connect(view_, "create", G_CALLBACK(&GtkNativeWindow::on_create), this);
    g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(&GtkNativeWindow::on_responsiveness), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkNativeWindow::on_process_ended), this);
    handle_file_drops(view_);
    g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkNativeWindow::on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkNativeWindow::on_destroy), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(&GtkNativeWindow::on_focus), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(&GtkNativeWindow::on_focus), this);

    if (overlay) {
      // The page draws underneath (it must be mapped to paint at all); the
      // native frame covers it until it has.
      gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view_));
      gtk_widget_show(GTK_WIDGET(view_));
      if (spinner) follow_page_spinner(ucm_.get(), GTK_OVERLAY(overlay));
    } else {
      gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
      gtk_widget_show(GTK_WIDGET(view_));
    }
    start_uri_ = init.start_uri;
    if (init.load_page) load_page();
    if (c.visible) gtk_widget_show(window_);
    return {};
  }

  void load_page() override {
    if (!view_ || start_uri_.empty()) return;
    webkit_web_view_load_uri(view_, start_uri_.c_str());
    start_uri_.clear();
  }

  Status show() override {
    if (!window_) return make_error("window destroyed");
    load_page();
    gtk_widget_show(window_);
    return {};
  }
  Status hide() override {
    if (!window_) return make_error("window destroyed");
    gtk_widget_hide(window_);
    return {};
  }
  Status set_focus() override {
    if (!window_) return make_error("window destroyed");
    if (gtk_widget_get_visible(window_)) gtk_window_present_with_time(GTK_WINDOW(window_), GDK_CURRENT_TIME);
    return {};
  }
  Status request_close() override {
    if (!window_) return make_error("window destroyed");
    gtk_window_close(GTK_WINDOW(window_));  // → delete-event → the host decides
    return {};
  }
  Result<bool> is_visible() override {
    if (!window_) return make_error("window destroyed");
    return static_cast<bool>(gtk_widget_get_visible(window_));
  }
  void eval_script(const std::string& js) override {
    if (!view_) return;
    webkit_web_view_evaluate_javascript(view_, js.c_str(), static_cast<gssize>(js.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }

  void eval_async(const std::string& body, std::function<void(Result<std::string>)> done) override {
    if (!view_) {
      done(make_error("window destroyed"));
      return;
    }
    auto* cb = new std::function<void(Result<std::string>)>(std::move(done));
    webkit_web_view_call_async_javascript_function(
        view_, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* obj, GAsyncResult* res, gpointer data) {
          std::unique_ptr<std::function<void(Result<std::string>)>> done(
              static_cast<std::function<void(Result<std::string>)>*>(data));
          glib::ErrorSlot error;
          glib::Object<JSCValue> v(
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(obj), res, error.out()));
          if (!v) {
            (*done)(make_error(error.message("evaluation failed")));
            return;
          }
          if (jsc_value_is_undefined(v.get())) {
            (*done)(std::string("null"));
            return;
          }
          glib::Text json(jsc_value_to_json(v.get(), 0));
          (*done)(std::string(json ? json.get() : "null"));
        },
        cb);
  }

  void probe_page(std::function<void()> answered) override {
    if (!view_) return;
    // A page a developer holds at a breakpoint answers nothing either: it counts as answering.
    if (developer_tools_) return answered();
    // Any reply counts, an error too: the process answered.
    eval_async("return 0;", [answered = std::move(answered)](const Result<std::string>&) { answered(); });
  }

  void end_page_process() override {
    if (view_) webkit_web_view_terminate_web_process(view_);
  }

  void reload_page() override {
    // A window on its way out keeps its blank page.
    if (!view_ || leaving_ || page_may_close_) return;
    const char* uri = webkit_web_view_get_uri(view_);
    if (uri && *uri)
      webkit_web_view_reload(view_);
    else
      load_page();
  }

  State state() override {
    State st;
    if (!window_) return st;
    st.visible = gtk_widget_get_visible(window_);
    gtk_window_get_size(GTK_WINDOW(window_), &st.width, &st.height);
    const char* title = gtk_window_get_title(GTK_WINDOW(window_));
    st.title = title ? title : "";
    st.decorated = gtk_window_get_decorated(GTK_WINDOW(window_));
    st.resizable = gtk_window_get_resizable(GTK_WINDOW(window_));
    st.always_on_top = always_on_top_;
    st.transparent = transparent_;
    st.first_frame = first_frame_ != nullptr;
    return st;
  }

  WebKitWebView* view() const { return view_; }

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self_ptr) {
    auto* self = static_cast<GtkNativeWindow*>(self_ptr);
    if (self->destroying_) return FALSE;
    const std::string label = self->label_;
    GtkBackend* backend = self->backend_;
    GtkWidget* window = self->window_;
    if (backend->host().window_close_requested(label)) {
      // The host may have dropped us meanwhile; the widget is still alive here.
      if (self->view_)
        self->close_through_page();
      else
        gtk_widget_destroy(window);
    }
    return TRUE;
  }

  // A close the host lets go ahead asks the page first. A page holding unsaved work asks
  // its user in its own dialog, and the window stays until they have answered; the page
  // is then left for a blank page, where a "beforeunload" handler (a page that does not
  // ask in its own dialog) still gets the web view's leave prompt. A page that neither
  // answers nor asks in time is not waited for.
  // The page is left for a blank page rather than closed by webkit_web_view_try_close:
  // that one closes the page regardless when its web process has not answered within
  // 50 ms, which a busy machine often misses.
  void close_through_page() {
    // A page that has shown nothing yet has nothing to ask, and its load still under way
    // would read as the user staying on it (a splash closed before its page came).
    if (!committed_) {
      gtk_widget_destroy(window_);
      return;
    }
    if (asking_) return;  // the page is being asked already
    asking_ = true;
    page_may_close_ = true;
    start_close_timer();
    ask_page(close_question_script(), [this](PageCloseReply reply) {
      if (reply != PageCloseReply::Asking) {
        asking_ = false;
        leave_page();
        return;
      }
      stop_close_timer();  // the user is not hurried
      ask_page(close_answer_script(), [this](PageCloseReply answer) {
        asking_ = false;
        if (answer == PageCloseReply::Close)
          leave_page();
        else
          page_may_close_ = false;  // stayed, or the page went away meanwhile
      });
    });
  }

  void leave_page() {
    start_close_timer();
    start_uri_.clear();  // a page not loaded yet has nothing to ask
    leaving_ = true;
    webkit_web_view_load_uri(view_, kLeavingUri);
  }

  // Runs an async function's body in the page; `then` gets the reply while the window lives.
  void ask_page(std::string_view body, std::function<void(PageCloseReply)> then) {
    std::weak_ptr<int> alive = alive_;
    eval_async(std::string(body), [this, alive, then = std::move(then)](const Result<std::string>& reply) {
      if (alive.expired() || !view_ || !window_) return;
      then(read_close_reply(reply));
    });
  }

  void start_close_timer() {
    if (close_timer_ == 0) close_timer_ = g_timeout_add(kPageCloseWaitMs, &GtkNativeWindow::on_close_wait_over, this);
  }

  void stop_close_timer() {
    if (close_timer_ != 0) g_source_remove(close_timer_);
    close_timer_ = 0;
  }

  static void on_view_close(WebKitWebView*, gpointer self_ptr) {
    auto* self = static_cast<GtkNativeWindow*>(self_ptr);
    // Only a close the user asked for: a page's own window.close() does not pass the host.
    if (!self->page_may_close_ || !self->window_) return;
    self->stop_close_timer();
    gtk_widget_destroy(self->window_);
  }

  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self_ptr) {
    auto* self = static_cast<GtkNativeWindow*>(self_ptr);
    self->backend_->host().page_dialog_opened(self->label_);
    // The user now answers the page's leave prompt; "close" follows if they leave.
    if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
      self->stop_close_timer();
    return FALSE;  // the web view shows its own prompt
  }

  static gboolean on_close_wait_over(gpointer self_ptr) {
    auto* self = static_cast<GtkNativeWindow*>(self_ptr);
    self->close_timer_ = 0;
    if (self->window_) gtk_widget_destroy(self->window_);
    return G_SOURCE_REMOVE;
  }

  static void on_realize(GtkWidget* widget, gpointer self_ptr) {
    set_server_background(gtk_widget_get_window(widget), static_cast<GtkNativeWindow*>(self_ptr)->background_);
  }
  static void on_destroy(GtkWidget*, gpointer self_ptr) {
    auto* self = static_cast<GtkNativeWindow*>(self_ptr);
    if (self->destroyed_) return;
    self->destroyed_ = true;
    self->stop_close_timer();
    self->window_ = nullptr;
    if (self->backend_->first_view() == self->view_) self->backend_->set_first_view(nullptr);
    self->view_ = nullptr;
    if (!self->destroying_) self->backend_->host().window_destroyed(self->label_);  // deletes self
  }

  static gboolean on_focus(GtkWidget*, GdkEventFocus* ev, gpointer self_ptr) {
    auto* self = static_cast<GtkNativeWindow*>(self_ptr);
    WindowEvent e;
    e.kind = WindowEvent::Kind::Focused;
    e.focused = ev->in != 0;
    self->backend_->host().window_event(self->label_, e);
    return FALSE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
    auto* self = static_cast<GtkNativeWindow*>(self_ptr);
    // The page let the close go ahead: the blank page it was left for starts.
    if (event == WEBKIT_LOAD_STARTED && self->leaving_ && self->window_) {
      self->stop_close_timer();
      gtk_widget_destroy(self->window_);
      return;
    }
    if (event == WEBKIT_LOAD_COMMITTED) {
      self->committed_ = true;
      self->backend_->host().page_changed(self->label_, self->webview_id_);
    }
  }

  static void on_responsiveness(WebKitWebView* view, GParamSpec*, gpointer self_ptr) {
    auto* self = static_cast<GtkNativeWindow*>(self_ptr);
    if (self->developer_tools_) return;  // see probe_page
    self->backend_->host().page_responsiveness(self->label_,
                                               webkit_web_view_get_is_web_process_responsive(view) != FALSE);
  }

  static void on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self_ptr) {
    auto* self = static_cast<GtkNativeWindow*>(self_ptr);
    self->backend_->host().page_process_ended(self->label_);
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self_ptr) {
    auto* self = static_cast<GtkNativeWindow*>(self_ptr);
    // Any other navigation means the user stayed on the page when a close asked.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && self->leaving_ && !leads_to(decision, kLeavingUri))
      self->leaving_ = false;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && leads_to_local_file(decision)) {
      // A file dropped where the page takes no drop would replace the app with the file.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
    // target=_blank: never a new web view; web addresses go to the system browser.
    auto* nav = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* req = webkit_navigation_action_get_request(nav);
    const char* uri = webkit_uri_request_get_uri(req);
    if (uri) self->backend_->host_open_external(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // window.open: as with target=_blank, never a web view of ours; web addresses go to
  // the system browser. The page gets a stand-in window (callers take null for a
  // blocked pop-up); anything the opener refuses gets null.
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* nav, gpointer self_ptr) {
    WebKitURIRequest* req = webkit_navigation_action_get_request(nav);
    const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr;
    if (!uri || !opener_allows(uri)) return nullptr;
    static_cast<GtkNativeWindow*>(self_ptr)->backend_->host_open_external(uri);
    return stand_in_window(view);
  }

  static void on_painted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self_ptr) {
    auto* self = static_cast<GtkNativeWindow*>(self_ptr);
    if (self->first_frame_) {
      gtk_widget_destroy(self->first_frame_);
      self->first_frame_ = nullptr;
    }
    if (self->painted_) return;
    self->painted_ = true;
    self->backend_->host().page_painted(self->label_);
  }

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self_ptr) {
    auto* self = static_cast<GtkNativeWindow*>(self_ptr);
    auto responder = std::make_shared<GtkResponder>(self->backend_, reply, jsc_value_get_context(value));
    auto call = decode_bridge_message(read_bridge_fields(value));
    if (!call) {
      responder->reject(call.error());
      return TRUE;
    }
    IpcMessage m;
    m.window_label = self->label_;
    m.webview_id = self->webview_id_;
    const char* uri = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
    m.top_frame_uri = uri ? uri : "";
    m.secret = std::move(call->secret);
    m.command = std::move(call->command);
    m.body = std::move(call->body);
    m.responder = std::move(responder);
    self->backend_->host().ipc_message(std::move(m));
    return TRUE;
  }

  GtkBackend* backend_;
  std::string label_;
  std::uint64_t webview_id_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  glib::Object<WebKitUserContentManager> ucm_;
  // How long a close waits for the page to answer, let go or prompt (a hung page is not waited for);
  // a busy machine can keep a healthy web process from answering for several seconds.
  static constexpr guint kPageCloseWaitMs = 10000;
  static constexpr const char* kLeavingUri = "about:blank";
  bool page_may_close_ = false;
  bool asking_ = false;                                    // a close waits for the page's answer
  bool leaving_ = false;                                   // a close left the page for kLeavingUri
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // expires with the window
  guint close_timer_ = 0;
  std::string start_uri_;             // until the page starts loading
  GtkWidget* first_frame_ = nullptr;  // the native first frame, until the page has painted
  std::uint32_t background_ = 0;      // an opaque window's colour, given to the X server too
  bool painted_ = false;
  bool committed_ = false;  // a page has been shown in the view
  bool destroyed_ = false;
  bool destroying_ = false;
  bool always_on_top_ = false;
  bool transparent_ = false;
  bool developer_tools_ = false;
};

// ---------------------------------------------------------------------------

GtkBackend::GtkBackend() = default;
GtkBackend::~GtkBackend() { join_bus_lookup(); }

void GtkBackend::join_bus_lookup() {
  if (bus_lookup_.joinable()) bus_lookup_.join();
}

Status GtkBackend::init(BackendHost& host) {
  host_ = &host;
  main_thread_ = std::this_thread::get_id();
  // The windows draw their pages without the compositor, so the toolkit needs
  // no GL; left on, it loads and probes the GL driver while it opens the
  // display, the longest wait before the first window can show. Only the
  // toolkit's own start sees the setting: what this process starts later
  // (web processes, a browser) gets the environment as it was.
  const bool gl_chosen = g_getenv("GDK_GL") != nullptr;
  if (!gl_chosen) g_setenv("GDK_GL", "disable", TRUE);
  // The tray needs the session bus before the first window can show, and
  // without a running one GLib starts one first (D-Bus autolaunch), tens of
  // milliseconds: look it up beside the toolkit's start. The environment
  // changes only once the lookup has read it.
  bus_lookup_ =
      std::thread([this] { session_bus_ = glib::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)); });
  const bool opened = gtk_init_check(nullptr, nullptr);
  join_bus_lookup();
  if (!gl_chosen) g_unsetenv("GDK_GL");
  if (!opened) return make_error("failed to initialise GTK: cannot open display");
  return {};
}

int GtkBackend::run(std::function<void()> on_ready) {
  running_ = true;
  post(std::move(on_ready));
  // A termination signal (the session ending, a kill) quits as the tray's Quit
  // does, so the pages can finish their work first.
  std::vector<guint> signal_sources;
  for (int sig : {SIGTERM, SIGINT, SIGHUP})
    signal_sources.push_back(g_unix_signal_add(
        sig,
        +[](gpointer self) -> gboolean {
          static_cast<GtkBackend*>(self)->host_->end_requested();
          return G_SOURCE_CONTINUE;
        },
        this));
  gtk_main();
  for (guint id : signal_sources) g_source_remove(id);
  running_ = false;
  return code_;
}

void GtkBackend::post(std::function<void()> fn) {
  // Thread-safe: the default main context is the loop gtk_main runs.
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_posted, new Posted{this, std::move(fn)}, &free_posted);
}

void GtkBackend::run_posted_job(std::function<void()> fn) {
  if (!holding_posts_ && held_posts_.empty()) return fn();  // nothing held back: the usual case
  held_posts_.push_back(std::move(fn));
  while (!holding_posts_ && !held_posts_.empty()) {
    auto next = std::move(held_posts_.front());
    held_posts_.pop_front();
    next();
  }
}

void GtkBackend::show_first_frame(GtkWidget* window) {
  // The frame counts once drawn into the mapped window (what was drawn before a
  // window manager mapped it is gone).
  struct Wait {
    bool mapped = false;
    bool drawn = false;
    bool over = false;
  } wait;
  const gulong on_map = g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer w) {
                                           static_cast<Wait*>(w)->mapped = true;
                                           return FALSE;
                                         }),
                                         &wait);
  const gulong on_draw = g_signal_connect_after(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer w) {
                                                  auto* st = static_cast<Wait*>(w);
                                                  st->drawn = st->mapped;
                                                  return FALSE;
                                                }),
                                                &wait);
  // The window is not the host's yet: a close waits until it is.
  const gulong no_close = g_signal_connect(window, "delete-event", G_CALLBACK(gtk_true), nullptr);
  const guint timer = g_timeout_add(
      kFirstFrameWaitMs,
      +[](gpointer w) {
        static_cast<Wait*>(w)->over = true;
        return G_SOURCE_REMOVE;
      },
      &wait);
  // Jobs posted meanwhile run once the caller is done, as they would have
  // without this wait.
  holding_posts_ = true;
  gtk_widget_show(window);
  while (!wait.drawn && !wait.over) g_main_context_iteration(nullptr, TRUE);
  holding_posts_ = false;
  if (!wait.over) g_source_remove(timer);
  g_signal_handler_disconnect(window, on_map);
  g_signal_handler_disconnect(window, on_draw);
  g_signal_handler_disconnect(window, no_close);
  // On the display server before the caller goes on.
  gdk_display_sync(gtk_widget_get_display(window));
  if (!held_posts_.empty()) post([] {});
}

bool GtkBackend::on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

void GtkBackend::quit(int code) {
  code_ = code;
  if (on_main_thread()) {
    if (gtk_main_level() > 0) gtk_main_quit();
  } else {
    post([] {
      if (gtk_main_level() > 0) gtk_main_quit();
    });
  }
}

WebKitWebContext* GtkBackend::web_context(const WindowInit& init) {
  if (context_) return context_.get();
  // This process runs no page: its script engine only carries the bridge's messages, a
  // heap of a few small values, which one marker collects as fast as eight. Without this
  // every collection wakes (and after a pause starts again) a helper thread per core.
  jsc_options_set_uint("numberOfGCMarkers", 1);
  // Nor does it collect on a timer a few seconds after each burst of messages (waking its
  // collector and stopping the main thread to scan its stack, ~2.5 ms of CPU after every
  // health check): what a burst leaves goes with the whole engine, which WebKit drops once it
  // has been unused for 10 s, and a busy bridge still collects as its allocations grow. The
  // timers' share of CPU per MiB is made so small that they would wait hours (zero would
  // divide by zero).
  jsc_options_set_double("percentCPUPerMBForEdenTimer", kNoCollectionTimer);
  jsc_options_set_double("percentCPUPerMBForFullTimer", kNoCollectionTimer);
  // WebKit's web and network processes measure their own memory (a walk of every mapping
  // in /proc/self/smaps, ~25 ms of CPU in the web process) every 30 s, to release caches
  // once a process nears a third of the memory limit. Our pages stay far below it, and
  // system-wide memory pressure still reaches them at once through the UI process's
  // monitor, so they look every two minutes.
  using PressureSettings = glib::Owned<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free>;
  PressureSettings pressure(webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_poll_interval(pressure.get(), kMemoryPollIntervalS);
  webkit_website_data_manager_set_memory_pressure_settings(pressure.get());  // network processes started later
  auto mgr = glib::adopt(
      init.data_dir.empty() ? webkit_website_data_manager_new_ephemeral()
                            : webkit_website_data_manager_new("base-data-directory", init.data_dir.c_str(),
                                                              "base-cache-directory", init.cache_dir.c_str(), nullptr));
  context_ = glib::adopt(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", mgr.get(),
                                                         "memory-pressure-settings", pressure.get(), nullptr)));
  // One application's own pages, not a browser: small memory caches, and no web process kept
  // for reuse once its view has gone.
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  webkit_web_context_register_uri_scheme(context_.get(), init.app_scheme.c_str(), &GtkBackend::on_scheme_request, this,
                                         nullptr);
  handle_downloads(context_.get());
  on_context_created(context_.get());
  return context_.get();
}

void GtkBackend::on_scheme_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkBackend*>(self_ptr);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  AssetResponse res = self->host_->asset_request(uri ? uri : "");
  auto* body = new std::string(std::move(res.body));
  glib::Bytes bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body));
  auto stream = glib::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response =
      glib::adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(response.get(), res.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), res.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [k, v] : res.headers) soup_message_headers_append(headers, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void GtkBackend::on_context_created(WebKitWebContext* ctx) {
  // Development builds talk to a local backend whose certificate comes from a
  // development authority the system does not know; the web view accepts that
  // one certificate for the backend's host, and nothing else changes.
  if (!*build::kDevTlsCert) return;
  glib::ErrorSlot error;
  auto cert = glib::adopt(g_tls_certificate_new_from_file(build::kDevTlsCert, error.out()));
  if (!cert) return;
  Uri uri(g_uri_parse(build::kBackendUrl, G_URI_FLAGS_NONE, nullptr));
  if (uri && g_uri_get_host(uri.get()))
    webkit_web_context_allow_tls_certificate_for_host(ctx, cert.get(), g_uri_get_host(uri.get()));
}

void GtkBackend::host_open_external(const std::string& uri) {
  if (open_external_) return open_external_(uri);
  // Same rule and launchers as the page's opener; anything else (a file: or
  // javascript: target) stays unopened.
  if (!opener_allows(uri)) return;
  // Only the start happens here; the child watcher waits for the launcher.
  launch_opener(uri, OpenerOptions{}, [](const Status& s) {
    if (!s) std::fprintf(stderr, "opening a link in the browser failed: %s\n", s.error().c_str());
  });
}

Result<std::unique_ptr<NativeWindow>> GtkBackend::create_window(const WindowConfig& config, const WindowInit& init) {
  // A window drawn without the compositor needs no DMA-BUF renderer, yet
  // WebKit probes for one with a full EGL start (the software GL driver and its
  // threads) when a view is made, the longest wait before the splash can show.
  // As with GL above, only the window's construction sees the setting; what
  // WebKit still probes later happens once the first window has painted.
  const bool renderer_chosen = g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER") != nullptr;
  const bool skip_probe = !config.composited && !renderer_chosen;
  if (skip_probe) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
  auto w = std::make_unique<GtkNativeWindow>(this, config, init);
  const Status built = w->build(config, init);
  if (skip_probe) g_unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  if (!built) return make_error(built.error());
  return std::unique_ptr<NativeWindow>(std::move(w));
}

Result<std::unique_ptr<NativeTray>> GtkBackend::create_tray(const TrayConfig& config) {
  return create_gtk_tray(config, *host_);
}

std::unique_ptr<Backend> create_platform_backend() { return std::make_unique<GtkBackend>(); }

}  // namespace brevalon::shell
