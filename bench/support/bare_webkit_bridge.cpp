// The anchor of the bridge benchmark: a bare WebKitGTK page with one
// script-message handler that answers every message at once with a fixed text.
// A 400x320 window shows a custom-scheme page. Once it has loaded the helper
// prints "ready"; then every line on standard input is the body of an async
// function run in the page, answered by one line of JSON on standard output.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

// About the size of a get_config answer.
constexpr const char* kReply =
    R"({"ok":{"api_url":"https://api.brevalon.app","local_server_port":8990,"obs_host":"localhost","obs_port":4455,)"
    R"("obs_password":"","minimize_to_tray":true,"auto_check_updates":true}})";

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), kReply);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

void on_scheme(WebKitURISchemeRequest* request, gpointer) {
  static const char kPage[] = "<!doctype html><html><body style=\"background:#0f0e0d\"></body></html>";
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  g_object_unref(stream);
}

void print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void read_next(WebKitWebView* view);

void on_done(GObject* obj, GAsyncResult* res, gpointer) {
  GError* error = nullptr;
  JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(obj), res, &error);
  if (!v) {
    print_line(std::string("{\"error\":\"") + (error ? error->message : "failed") + "\"}");
    if (error) g_error_free(error);
  } else {
    char* json = jsc_value_to_json(v, 0);
    print_line(json ? json : "null");
    g_free(json);
    g_object_unref(v);
  }
  read_next(WEBKIT_WEB_VIEW(obj));
}

// One body per line, run one after the other; the end of input ends the helper.
void read_next(WebKitWebView* view) {
  static char* line = nullptr;
  static size_t cap = 0;
  const ssize_t n = getline(&line, &cap, stdin);
  if (n <= 0) {
    gtk_main_quit();
    return;
  }
  webkit_web_view_call_async_javascript_function(view, line, n, nullptr, nullptr, nullptr, nullptr, on_done, nullptr);
}

void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  print_line("ready");
  read_next(view);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bench", on_scheme, nullptr, nullptr);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  g_signal_connect(ucm, "script-message-with-reply-received::bare", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "bare", nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 320);
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", ucm, nullptr));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), nullptr);
  webkit_web_view_load_uri(view, "bench://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
